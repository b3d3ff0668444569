// The page's controls, as a view of each run (run.js): the Stop button, the run's link and the
// status line follow a run, stepped or not, and the page is laid out for stepping while a run
// is stepped. The Stop button stands for Ctrl-C, in the run's link too; while a run is stepped,
// it ends the stepping.
import { linkOf } from './run_link.js';
import { TERMINAL_OPTIONS } from './terminal_options.js';

export class Controls {
  /**
   * session: the page's Session. say(text): the status line.
   * elements: { stop, link, linkBox, address, terminal, workspace }: the Stop and link buttons,
   *   the box with the link's address field, the terminal's element and the workspace.
   * startButton(name): the button that starts a program.
   * terminal, fit: the xterm.js Terminal and its fit addon.
   */
  constructor({ session, say, elements, startButton, terminal, fit }) {
    Object.assign(this, { session, say, elements, startButton, terminal, fit });
    elements.stop.addEventListener('click', () => session.interrupt());
    // The link of the latest run: its program and what was typed into it. It goes into the
    // address bar too, without starting anything again. Should that fail, the status line says
    // so.
    elements.link.addEventListener('click', () => {
      try {
        const { name, byWait, at } = session.link;
        const address = new URL(window.location.href);
        address.hash = linkOf(name, byWait, at);
        window.history.replaceState(null, '', address.href);
        elements.address.value = address.href;
        elements.linkBox.hidden = false;
        elements.address.focus();
        elements.address.select();
      } catch (error) {
        say(`No link could be made: ${error.message}`);
      }
    });
  }

  activate(run) {
    const { session, elements } = this;
    run.onStarted(() => {
      elements.link.disabled = false;
      elements.linkBox.hidden = true;
      elements.stop.disabled = false;
      if (run.stepped) this.layOut(true);
      else this.say(`${run.name} is running.`);
    });
    run.onEnded((how) => {
      elements.stop.disabled = !session.running;
      if (run.stepped) {
        if (!session.replaced) this.layOut(false);
        return; // Stop said so, or a run takes its place and says how it stands
      }
      this.say(`${how} Start it again, or the other program, with its button.`);
      if (session.replaced) return; // another run takes its place
      // Focus that was in the terminal, on Stop (now disabled) or nowhere goes to the
      // program's button, from where it can be started again.
      const focused = document.activeElement;
      if (!focused || focused === document.body || focused === elements.stop
        || elements.terminal.contains(focused)) {
        this.startButton(run.name).focus();
      }
    });
  }

  /** Lays the page out for stepping, or not (page.css): the terminal takes the rows of its box
   * (its own again after stepping), and on a wide screen, where the stepping's controls, source
   * and state fill a screen, the page scrolls to them. */
  layOut(stepping) {
    document.body.classList.toggle('stepped', stepping);
    if (!stepping) this.terminal.resize(this.terminal.cols, TERMINAL_OPTIONS.rows);
    this.fit.fit();
    if (stepping && window.matchMedia('(min-width: 64rem)').matches) {
      this.elements.workspace.scrollIntoView({ block: 'start' });
    }
  }
}
