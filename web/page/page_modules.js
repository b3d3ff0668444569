// The modules the page holds in data blocks (script elements), each decoded and compiled once,
// when first needed: the programs' module, the stepping module with its debugging records, and
// what each program writes before its first wait.
import { compileBlocks } from '../engine/program_module.js';

/** The page's modules, from the document. parsed: a promise that the document is parsed (the
 * stepping module's blocks and records come after the page's script). */
export class PageModules {
  constructor(document, parsed) {
    this.document = document;
    this.parsed = parsed;
    this.compiled = null;
    this.stepping = null;
    // What each program writes before its first wait, as the page's build found it.
    this.firstWordsOf = new Map(Object.entries(
      JSON.parse(document.getElementById('first-words').textContent),
    ).map(([name, text]) => [name, new TextEncoder().encode(text)]));
  }

  blocks(name) {
    return this.document.querySelectorAll(`script[data-module="${name}"]`);
  }

  /** Both programs are in the page as one module (it runs the program its first argument
   * names), LZ4-compressed and base64-encoded in blocks before the script, with its decoder. It
   * is compiled once, at once, the first time a program starts. */
  programs() {
    this.compiled ??= compileBlocks(this.blocks('programs'), this.blocks('lz4_frame'));
    return this.compiled;
  }

  /** A promise of { module, debugInfo }: the stepping module compiled, and its records. */
  stepper() {
    this.stepping ??= this.parsed.then(async () => ({
      module: await compileBlocks(this.blocks('programs_step'), this.blocks('lz4_frame')),
      debugInfo: JSON.parse(this.document.getElementById('programs.steps').textContent),
    }));
    return this.stepping;
  }

  /** The module for a run, and the first words to show before it runs. The program the address
   * names is started by the page's script, before the page's first frame; decoding and
   * compiling the module and running the program to its first wait would keep that frame back.
   * So only the page's first start shows the program's first words at once, and starts the
   * program once the frame with them is painted (the runner checks its words against them);
   * after it, the module is there at once. A link that types keys at the first wait is opened
   * for the program's answer to them: that run starts at once, in the task that starts it, and
   * the first frame shows what the program wrote and answered by then. */
  moduleFor(name, linked) {
    const firstWords = this.compiled === null && !linked ? this.firstWordsOf.get(name) : undefined;
    const painted = () => new Promise((resolve) => {
      requestAnimationFrame(() => setTimeout(resolve, 0));
    });
    return { module: firstWords ? painted().then(() => this.programs()) : this.programs(),
      firstWords };
  }
}
