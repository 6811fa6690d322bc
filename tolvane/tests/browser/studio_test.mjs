// The studio page in Chromium: pick a picture, drag the crop window, change controls, save, and
// check that the command line the page shows makes the very same file with quantara; a broken
// upload shows quantara's message and the page goes on working; requests without the token or
// from another host are refused. Writes studio.png (the page) into the work folder.
//   node studio_test.mjs <tolvane> <quantara> <samples dir> <work dir>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { drawn, launchBrowser, startStudio, waitForDrawing } from './studio_driver.mjs';

const [tolvane, quantara, samples, workRoot] = process.argv.slice(2);
const work = path.join(path.resolve(workRoot), 'studio-test');
const out = path.join(work, 'out');
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(out, { recursive: true });

// A plain HTTP request with the given Host header: what a page of another site could send.
function raw(port, target, host, method = 'GET', headers = {}) {
  return new Promise((resolve, reject) => {
    const options = { host: '127.0.0.1', port, path: target, method, headers: { Host: host, ...headers } };
    const request = http.request(options, (response) => {
      let body = '';
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, body }));
    });
    request.on('error', reject);
    request.end();
  });
}

// The words of a command line the page shows: plain words and single-quoted ones.
function shellWords(line) {
  const words = [];
  for (const match of line.matchAll(/(?:'[^']*'|\\'|[^\s'])+/g)) {
    words.push(match[0].replace(/'([^']*)'/g, '$1').replace(/\\'/g, "'"));
  }
  return words;
}

const studio = await startStudio(tolvane, [path.resolve(samples), '--out', out, '--port', '0']);
const browser = await launchBrowser();
try {
  // Refusals, outside the browser.
  const own = `127.0.0.1:${studio.port}`;
  assert.equal((await raw(studio.port, '/', own)).status, 403, 'no token');
  assert.equal((await raw(studio.port, '/?token=0123', own)).status, 403, 'wrong token');
  assert.equal((await raw(studio.port, `/?token=${studio.token}`, `attacker.example:${studio.port}`)).status, 421,
    'foreign host');
  assert.equal((await raw(studio.port, `/?token=${studio.token}`, `localhost:${studio.port}`)).status, 200);
  const outside = await raw(studio.port, `/api/source?token=${studio.token}&picture=..%2Fpicture.png`, own);
  assert.equal(outside.status, 404, 'a name with a separator');
  // An upload above the limit is refused from its stated length, before its body is read.
  const large = await raw(studio.port, `/api/upload?token=${studio.token}&name=big.png`, own, 'POST',
    { 'Content-Length': String(64 * 1024 * 1024 + 1) });
  assert.deepEqual([large.status, large.body], [413, 'The upload is larger than 64 MiB']);

  const page = await browser.newPage({ viewport: { width: 1400, height: 1100 } });
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(studio.url);
  await waitForDrawing(page, 0);
  assert.equal(await page.inputValue('#picture'), 'p:picture.png');
  await page.waitForFunction(() => document.getElementById('source').naturalWidth > 0);

  // A damaged upload: quantara's own message, then the page goes on.
  let count = await drawn(page);
  await page.setInputFiles('#upload', { name: 'broken.png', mimeType: 'image/png',
    buffer: Buffer.from('\x89PNG\r\n\x1a\n broken') });
  await page.waitForSelector('#error:not([hidden])');
  assert.match(await page.textContent('#error'), /^Failed to open image: /);
  await page.selectOption('#picture', 'p:picture.png');
  await waitForDrawing(page, count);
  assert.equal(await page.isHidden('#error'), true, 'the error is gone once a picture converts');

  // Drag the crop window, then move it with the keyboard.
  count = await drawn(page);
  const box = await page.locator('#window').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 - 25, box.y + box.height / 2 - 30, { steps: 5 });
  await page.mouse.up();
  await waitForDrawing(page, count);
  const dragged = await page.textContent('#crop-text');
  assert.match(dragged, /drawn crop \d+,\d+,\d+,\d+$/);
  count = await drawn(page);
  await page.focus('#window');
  await page.keyboard.press('ArrowRight');
  await waitForDrawing(page, count);
  assert.notEqual(await page.textContent('#crop-text'), dragged, 'the arrow key moved the window');

  // A dither mode and a tone control.
  count = await drawn(page);
  await page.selectOption('#dither', 'linear');
  await page.fill('#brightness', '110');
  await waitForDrawing(page, count);
  assert.equal(await page.isHidden('#error'), true, await page.textContent('#error'));

  // Save, and make the same file with the command line shown.
  await page.fill('#output', 'studio-test.pix');
  await page.click('#save');
  await page.waitForFunction(() => document.getElementById('saved').textContent.startsWith('Saved'));
  const command = await page.textContent('#command');
  const words = shellWords(command);
  assert.equal(words[0], 'quantara');
  assert.equal(words[1], path.join(path.resolve(samples), 'picture.png'));
  assert.equal(words[2], path.join(out, 'studio-test.pix'));
  for (const part of ['--dither-mode linear', '--brightness 110', '--crop ']) assert.ok(command.includes(part), command);
  const saved = fs.readFileSync(words[2]);
  fs.rmSync(words[2]);
  execFileSync('bash', ['-c', command], { env: { ...process.env, PATH: `${path.dirname(quantara)}:${process.env.PATH}` } });
  assert.ok(saved.equals(fs.readFileSync(words[2])), 'the saved file is what the command line makes');

  // A file that is not a .pix picture is replaced only when the page confirms.
  fs.writeFileSync(path.join(out, 'notes.pix'), 'keep me');
  await page.fill('#output', 'notes.pix');
  page.once('dialog', (dialog) => dialog.dismiss());
  await page.click('#save');
  await page.waitForSelector('#error:not([hidden])');
  assert.match(await page.textContent('#error'), /exists and is not a \.pix picture/);
  assert.equal(fs.readFileSync(path.join(out, 'notes.pix'), 'utf8'), 'keep me');

  await page.fill('#output', 'studio-test.pix');
  await page.click('#save');
  await page.waitForFunction(() => !document.getElementById('error').textContent.includes('notes.pix') ||
    document.getElementById('error').hidden);
  await page.screenshot({ path: path.join(path.resolve(workRoot), 'studio.png'), fullPage: true });
  assert.deepEqual(pageErrors, []);
} finally {
  await browser.close();
  studio.child.kill('SIGINT');
}
const ended = await studio.exited;
assert.equal(ended.code, 0, `tolvane studio ended with ${ended.code} ${ended.signal}: ${ended.errors}`);

// A directory's symbolic links are listed and read only when they lead to a file inside it.
const linked = path.join(work, 'linked');
fs.mkdirSync(linked);
fs.copyFileSync(path.join(samples, 'picture.png'), path.join(linked, 'picture.png'));
fs.symlinkSync('picture.png', path.join(linked, 'inside.png'));
fs.symlinkSync(path.resolve(samples, 'picture.png'), path.join(linked, 'outside.png'));
const second = await startStudio(tolvane, [linked, '--out', out, '--port', '0']);
try {
  const host = `localhost:${second.port}`;
  const list = JSON.parse((await raw(second.port, `/api/pictures?token=${second.token}`, host)).body);
  assert.deepEqual(list.pictures, ['inside.png', 'picture.png']);
  const query = (name) => `/api/convert?token=${second.token}&picture=${name}&arg=32&arg=16`;
  assert.equal((await raw(second.port, query('inside.png'), host)).status, 200);
  assert.equal((await raw(second.port, query('outside.png'), host)).status, 404);
} finally {
  second.child.kill('SIGTERM');
}
const secondEnded = await second.exited;
assert.equal(secondEnded.code, 0, `SIGTERM: ${secondEnded.code} ${secondEnded.signal}`);
console.log('studio in Chromium: all checks passed');
