// The tables of cases shared with the program's own tests, and the page's modules.
import { readFileSync } from 'node:fs';

const root = new URL('../../', import.meta.url);
export const cases = name => JSON.parse(readFileSync(new URL(`tests/cases/${name}.json`, root), 'utf8'));
// a module by its path under the page's source, e.g. 'rules/model'
export const page = module => import(new URL(`resources/page/src/${module}.js`, root).href);
