// The studio keeps the project, in Chromium: each picture's controls start from its line in the
// Tolvanefile; the list says which pictures have a line and which have unsaved changes; Save
// writes the line in its place or adds one, every other byte kept; a line the studio cannot show
// is left alone, its number said; tolvane build makes the very file saved; without a Tolvanefile
// the first Save offers to start one.
//   node project_test.mjs <tolvane> <quantara> <samples dir> <work dir>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { drawn, launchBrowser, startStudio, waitForDrawing } from './studio_driver.mjs';

const [tolvane, , samples, workRoot] = process.argv.slice(2);
const work = path.join(path.resolve(workRoot), 'project-test');
fs.rmSync(work, { recursive: true, force: true });
const game = path.join(work, 'game');
fs.mkdirSync(path.join(game, 'pix'), { recursive: true });
for (const name of ['font.png', 'logo.png', 'title.png']) {
  fs.copyFileSync(path.join(samples, 'picture.png'), path.join(game, name));
}
const project = path.join(game, 'Tolvanefile');
const head = '# The pictures of the game\n\n';
const logoLine = 'quantara logo.png pix/logo.pix 32 32 --border 3';
const tail = `\n${logoLine}\nbundra pix game.pak`;
fs.writeFileSync(project,
  `${head}quantara title.png pix/title.pix 64 48 --dither-mode ordered --crop 10,20,200,150 --brightness 120.5  # title${tail}`);

const VIEW = { width: 1366, height: 768 };
const labels = (page) => page.evaluate(() => [...document.getElementById('picture').options].map((o) => o.textContent));
const fields = (page, ids) => page.evaluate((list) => list.map((id) => document.getElementById(id).value), ids);
async function choose(page, name) {
  const count = await drawn(page);
  await page.selectOption('#picture', `p:${name}`);
  await waitForDrawing(page, count);
}
async function fill(page, id, text) {
  const count = await drawn(page);
  await page.fill(`#${id}`, text);
  await waitForDrawing(page, count);
}
// Saves, and gives the line beside the button once it says `start`.
async function save(page, start) {
  await page.evaluate(() => { document.getElementById('saved').textContent = ''; });
  await page.click('#save');
  await page.waitForFunction((s) => document.getElementById('saved').textContent.startsWith(s), start);
  return page.textContent('#saved');
}

const studio = await startStudio(tolvane, ['game', '--out', 'game/pix', '--port', '0'], { cwd: work });
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: VIEW });
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(studio.url);
  await waitForDrawing(page, 0);
  assert.deepEqual(await labels(page), ['font.png (no line)', 'logo.png (line 4)', 'title.png (line 3)']);

  // The controls start from the picture's line.
  await choose(page, 'title.png');
  assert.equal(await page.textContent('#saved'), 'Settings from line 3 of game/Tolvanefile');
  assert.deepEqual(await fields(page, ['width', 'height', 'dither', 'brightness', 'contrast', 'output']),
    ['64', '48', 'ordered', '120.5', '100', 'title.pix']);
  assert.match(await page.textContent('#crop-text'), /drawn crop 10,20,200,150$/);
  assert.equal(await page.textContent('#error'), '');

  // A change is unsaved until the controls are as the line has them again.
  await fill(page, 'brightness', '130');
  assert.equal((await labels(page))[2], 'title.png (line 3, unsaved changes)');
  await fill(page, 'brightness', '120.5');
  assert.equal((await labels(page))[2], 'title.png (line 3)');
  await fill(page, 'brightness', '130');
  // Another picture, and back: the change is kept, and still unsaved.
  await choose(page, 'font.png');
  assert.equal((await labels(page))[2], 'title.png (line 3, unsaved changes)');
  await choose(page, 'title.png');
  assert.deepEqual(await fields(page, ['brightness', 'width']), ['130', '64']);

  // Save writes the line in its place; every other byte stays, the comment after it included.
  assert.match(await save(page, 'Saved'), /^Saved game\/pix\/title\.pix \(\d+ bytes\); line 3 of game\/Tolvanefile replaced$/);
  const titleLine = 'quantara title.png pix/title.pix 64 48 --dither-mode ordered --crop 10,20,200,150 --brightness 130';
  assert.equal(fs.readFileSync(project, 'utf8'), `${head}${titleLine}  # title${tail}`);
  assert.equal((await labels(page))[2], 'title.png (line 3)');

  // A line the studio cannot show is said so, and Save leaves it (and the picture) alone.
  await choose(page, 'logo.png');
  assert.equal(await page.textContent('#saved'), 'The studio cannot show line 4 of game/Tolvanefile (the studio has ' +
    'no control for --border without --fit): Save will not replace it');
  await page.fill('#output', 'logo.pix');
  assert.match(await save(page, 'Not saved'), /^Not saved: line 4 of game\/Tolvanefile, this picture's line, /);
  assert.equal(fs.readFileSync(project, 'utf8'), `${head}${titleLine}  # title${tail}`);
  assert.equal(fs.existsSync(path.join(game, 'pix', 'logo.pix')), false);

  // A picture without a line gets one at the end, after the line end the file lacked.
  await choose(page, 'font.png');
  assert.match(await save(page, 'Saved'), /; line 6 of game\/Tolvanefile added$/);
  const fontLine = 'quantara font.png pix/font.pix 64 48 --dither-mode ordered --brightness 130';
  assert.equal(fs.readFileSync(project, 'utf8'), `${head}${titleLine}  # title${tail}\n${fontLine}\n`);
  assert.deepEqual(await labels(page), ['font.png (line 6)', 'logo.png (line 4)', 'title.png (line 3)']);

  // tolvane build runs the lines the studio wrote to the very bytes it saved.
  const saved = ['title.pix', 'font.pix'].map((name) => fs.readFileSync(path.join(game, 'pix', name)));
  execFileSync(tolvane, ['build', '--always', '-f', project], { stdio: 'pipe' });
  ['title.pix', 'font.pix'].forEach((name, i) => {
    assert.ok(saved[i].equals(fs.readFileSync(path.join(game, 'pix', name))), `${name} as tolvane build makes it`);
  });
  // Opened again, the page starts from the line the studio wrote.
  await page.reload();
  await waitForDrawing(page, 0);
  await choose(page, 'title.png');
  assert.deepEqual(await fields(page, ['brightness', 'dither']), ['130', 'ordered']);
  assert.deepEqual(pageErrors, []);
} finally {
  await browser.close();
  studio.child.kill('SIGINT');
}
assert.equal((await studio.exited).code, 0);

// Without a Tolvanefile the first Save offers to start one; its output is named through "..".
const fresh = path.join(work, 'fresh');
fs.mkdirSync(fresh);
fs.copyFileSync(path.join(samples, 'picture.png'), path.join(fresh, 'picture.png'));
const second = await startStudio(tolvane, ['fresh', '--out', 'out', '--port', '0'], { cwd: work });
const browser2 = await launchBrowser();
try {
  const page = await browser2.newPage({ viewport: VIEW });
  await page.goto(second.url);
  await waitForDrawing(page, 0);
  assert.deepEqual(await labels(page), ['picture.png']);
  let offer = '';
  page.once('dialog', (dialog) => { offer = dialog.message(); dialog.accept(); });
  assert.match(await save(page, 'Saved'), /; fresh\/Tolvanefile started with its line$/);
  assert.match(offer, /^There is no fresh\/Tolvanefile yet\. Start one/);
  assert.equal(fs.readFileSync(path.join(fresh, 'Tolvanefile'), 'utf8'),
    'quantara picture.png ../out/picture.pix 320 144\n');
  assert.deepEqual(await labels(page), ['picture.png (line 1)']);
} finally {
  await browser2.close();
  second.child.kill('SIGINT');
}
assert.equal((await second.exited).code, 0);
console.log('the studio keeps the project, in Chromium: all checks passed');
