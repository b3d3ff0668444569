// Validates CycloneDX 1.6 JSON bills of materials against the CycloneDX project's own schemas,
// with its library: prints one line per file and exits non-zero if any is invalid.
//
//     node tests/validate_sbom.mjs FILE...
import { readFileSync } from 'node:fs';
import { Validation } from '@cyclonedx/cyclonedx-library';

// The validator takes the CycloneDX version by its number.
const validator = new Validation.JsonStrictValidator('1.6');
let invalid = 0;
for (const file of process.argv.slice(2)) {
  const errors = await validator.validate(readFileSync(file, 'utf8'));
  if (errors === null) {
    console.log(`${file}: valid`);
  } else {
    console.log(`${file}: invalid\n${JSON.stringify(errors, null, 2)}`);
    invalid += 1;
  }
}
process.exitCode = invalid === 0 ? 0 : 1;
