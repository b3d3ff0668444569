// The terminal's options: the page's, and those of the bench's page with the terminal alone,
// which is measured beside it.
export const TERMINAL_OPTIONS = {
  convertEol: true, // the terminal's output processing: a line break starts a new line
  fontSize: 15,
  rows: 24,
};
