// The studio page in Chromium at 1366 × 768: source, controls and result in view; equal values
// (64 × 64, equal tones) reach the converter; drag and draw the crop; save with Enter and check
// that the command line shown makes the very same file with quantara; a refused save is reported
// beside the button; a picture changed on disk, or one that fails to decode, replaces what is on
// screen; an empty folder and a stopped studio are said so; requests without the token or from
// another host are refused. Writes studio.png (the page) into the work folder.
//   node studio_test.mjs <tolvane> <quantara> <samples dir> <work dir>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { drawn, launchBrowser, startStudio, waitForDrawing } from './studio_driver.mjs';

const [tolvane, quantara, samples, workRoot] = process.argv.slice(2);
const work = path.join(path.resolve(workRoot), 'studio-test');
// The studio runs in the work folder on "pictures", saving into "pix": the page shows only these
// names, never a path of the machine.
const pictures = path.join(work, 'pictures');
const out = path.join(work, 'pix');
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(out, { recursive: true });
fs.mkdirSync(pictures);
const original = fs.readFileSync(path.join(samples, 'picture.png'));
fs.writeFileSync(path.join(pictures, 'picture.png'), original);

// The PNG with an eXIf chunk that says "turn a quarter clockwise": 300 × 400 upright.
function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; bit += 1) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}
function turned(png) {
  const exif = Buffer.from([0x4d, 0x4d, 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0]);
  const chunk = Buffer.concat([Buffer.from('eXIf'), exif]);
  const framed = Buffer.alloc(chunk.length + 8);
  framed.writeUInt32BE(exif.length, 0);
  chunk.copy(framed, 4);
  framed.writeUInt32BE(crc32(chunk), chunk.length + 4);
  const afterHeader = 8 + 8 + png.readUInt32BE(8) + 4;
  return Buffer.concat([png.subarray(0, afterHeader), framed, png.subarray(afterHeader)]);
}
fs.writeFileSync(path.join(pictures, 'turned.png'), turned(original));
// A picture whose name is not UTF-8: "b", byte FF, ".png".
fs.writeFileSync(Buffer.concat([Buffer.from(`${pictures}/b`), Buffer.from([0xff]), Buffer.from('.png')]), original);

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

const VIEW = { width: 1366, height: 768 };
// Whether the element's box lies wholly inside the viewport.
async function inView(page, selector) {
  const box = await page.locator(selector).boundingBox();
  return box !== null && box.x >= 0 && box.y >= 0 && box.x + box.width <= VIEW.width + 0.5 &&
    box.y + box.height <= VIEW.height + 0.5;
}

// The drawn crop the page shows, as numbers.
async function cropShown(page) {
  const found = (await page.textContent('#crop-text')).match(/drawn crop (\d+),(\d+),(\d+),(\d+)$/);
  assert.ok(found, await page.textContent('#crop-text'));
  const [x, y, width, height] = found.slice(1).map(Number);
  return { x, y, width, height };
}

// Waits until the page has drawn or refused more than it had, with nothing in flight.
async function waitForAnswer(page, count, failed) {
  await page.waitForFunction(([n, f]) => (Number(document.body.dataset.converted || 0) > n ||
    Number(document.body.dataset.failed || 0) > f) && !document.body.dataset.busy, [count, failed], { timeout: 60000 });
}

async function failures(page) {
  return page.evaluate(() => Number(document.body.dataset.failed || 0));
}
async function waitForFailure(page, count) {
  await page.waitForFunction((n) => Number(document.body.dataset.failed || 0) > n && !document.body.dataset.busy,
    count, { timeout: 60000 });
}

// Everything of a result on screen: the canvas, the pixel counts, the size line.
async function resultShown(page) {
  return page.evaluate(() => ({
    width: document.getElementById('result').width,
    height: document.getElementById('result').height,
    counts: document.getElementById('counts').rows.length,
    size: document.getElementById('result-size').textContent,
  }));
}

const studio = await startStudio(tolvane, ['pictures', '--out', 'pix', '--port', '0'], { cwd: work });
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

  const page = await browser.newPage({ viewport: VIEW });
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  const refusedRequests = [];
  page.on('response', (response) => { if (response.status() === 403) refusedRequests.push(response.url()); });
  await page.goto(studio.url);
  await waitForDrawing(page, 0);
  assert.equal(await page.inputValue('#picture'), 'p:picture.png');
  assert.deepEqual(await page.evaluate(() => [...document.getElementById('picture').options]
    .filter((option) => option.disabled).map((option) => option.textContent)),
  ['b\\xFF.png (cannot be opened: its name is not UTF-8)'], 'a name that is not UTF-8 is said, escaped');
  await page.waitForFunction(() => document.getElementById('source').naturalWidth > 0);

  // The main work in view without scrolling: the source, every control, the result and Save.
  for (const selector of ['#source', '#controls', '#result', '#save', '#output', '#threshold']) {
    assert.ok(await inView(page, selector), `${selector} is in view at 1366 × 768`);
  }
  assert.ok(await page.evaluate(() => document.scrollingElement.scrollHeight <= innerHeight), 'no scrolling');
  // The 400 px source is never enlarged past its size unless by whole steps, the result is large.
  const sourceBox = await page.locator('#source').boundingBox();
  assert.ok(sourceBox.width === 400 || sourceBox.width % 400 === 0 || sourceBox.width < 400, `${sourceBox.width}`);
  assert.ok((await page.locator('#result').boundingBox()).width >= 320, 'the result is at least its own size');
  const scale = await page.evaluate(() => parseFloat(document.getElementById('result').style.width) /
    document.getElementById('result').width);
  assert.ok(Number.isInteger(scale), `"fit" enlarges by whole steps, not ${scale}`);
  assert.equal(await page.isHidden('#command-row'), true, 'no command before a first save');
  // A narrow window: the result below the rest, nothing to scroll sideways.
  await page.setViewportSize({ width: 700, height: 768 });
  await page.waitForFunction(() => getComputedStyle(document.querySelector('main')).gridTemplateColumns.split(' ').length === 2);
  await page.evaluate(() => window.dispatchEvent(new Event('resize')));
  const sideways = await page.evaluate(() => [document.scrollingElement, document.getElementById('canvases')]
    .map((box) => box.scrollWidth - box.clientWidth));
  assert.deepEqual(sideways, [0, 0], 'sideways scrolling of the page and of the result at 700 px');
  await page.setViewportSize(VIEW);
  await page.evaluate(() => window.dispatchEvent(new Event('resize')));
  // The controls keep their accessible names.
  for (const name of ['Width', 'Height', 'Brightness %', 'Contrast %', 'Saturation %', 'Gamma']) {
    assert.equal(await page.getByRole('spinbutton', { name, exact: true }).count(), 1, name);
  }
  for (const name of ['Dither mode']) assert.equal(await page.getByRole('combobox', { name, exact: true }).count(), 1);
  assert.equal(await page.getByRole('textbox', { name: 'Output file', exact: true }).count(), 1);
  assert.equal(await page.getByRole('button', { name: 'Save', exact: true }).count(), 1);
  // The upload control, reached with the keyboard, shows where the focus is.
  await page.focus('#picture');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'upload');
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('drop')).borderTopColor),
    'rgb(10, 98, 201)', 'a focus ring on the upload control');

  // Equal values: a 64 × 64 target, and equal tone values, reach the converter.
  let count = await drawn(page);
  await page.fill('#width', '64');
  await page.fill('#height', '64');
  await waitForDrawing(page, count);
  assert.deepEqual([(await resultShown(page)).width, (await resultShown(page)).height], [64, 64]);
  count = await drawn(page);
  await page.fill('#brightness', '120');
  await page.fill('#contrast', '120');
  await waitForDrawing(page, count);
  assert.equal(await page.textContent('#error'), '', 'equal tone values are taken');
  assert.equal(await page.textContent('.field-error >> nth=2'), '');
  // An empty field is named beside it, and nothing is sent.
  await page.fill('#width', '');
  await page.waitForFunction(() => document.getElementById('target-error').textContent !== '');
  assert.equal(await page.textContent('#target-error'), 'Width is empty');
  // The result of the earlier values is dimmed, and not handed out.
  assert.equal(await page.getAttribute('#download', 'href'), null, 'no download while a field is wrong');
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('result')).opacity), '0.3');
  const controlsBox = await page.locator('#controls').boundingBox();
  count = await drawn(page);
  await page.fill('#width', '320');
  await page.fill('#height', '144');
  await page.fill('#contrast', '100');
  await waitForDrawing(page, count);
  assert.deepEqual(await page.locator('#controls').boundingBox(), controlsBox, 'a message moves nothing');
  assert.notEqual(await page.getAttribute('#download', 'href'), null);
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('result')).opacity), '1');
  assert.equal(await page.textContent('#target-error'), '');

  // A damaged upload: quantara's own message, the old results cleared, then the page goes on.
  count = await failures(page);
  await page.setInputFiles('#upload', { name: 'broken.png', mimeType: 'image/png',
    buffer: Buffer.from('\x89PNG\r\n\x1a\n broken') });
  await waitForFailure(page, count);
  assert.match(await page.textContent('#error'), /^Failed to open image: /);
  assert.deepEqual(await resultShown(page), { width: 0, height: 0, counts: 0, size: '' }, 'old results cleared');
  count = await drawn(page);
  await page.selectOption('#picture', 'p:picture.png');
  await waitForDrawing(page, count);
  assert.equal(await page.textContent('#error'), '', 'the error is gone once a picture converts');

  // A focus point overrides the gravity, and says so.
  await page.check('#use-focus');
  assert.equal(await page.textContent('#gravity-note'), 'overridden by the focus point');
  assert.equal(await page.isDisabled('#gravity'), true);
  count = await drawn(page);
  await page.uncheck('#use-focus');
  await waitForDrawing(page, count);

  // Drag the crop window, then move it with the keyboard, then draw a new one elsewhere.
  count = await drawn(page);
  const box = await page.locator('#window').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 - 25, box.y + box.height / 2 - 30, { steps: 5 });
  await page.mouse.up();
  await waitForDrawing(page, count);
  const dragged = await page.textContent('#crop-text');
  assert.match(dragged, /drawn crop \d+,\d+,\d+,\d+$/);
  assert.equal(await page.textContent('#gravity-note'), 'overridden by the drawn crop');
  count = await drawn(page);
  await page.focus('#window');
  await page.keyboard.press('ArrowRight');
  await waitForDrawing(page, count);
  assert.notEqual(await page.textContent('#crop-text'), dragged, 'the arrow key moved the window');
  // Presses quicker than the answers: each moves the crop on from where the last left it.
  const beforeKeys = await cropShown(page);
  count = await drawn(page);
  for (let i = 0; i < 10; i += 1) await page.keyboard.press('ArrowDown');
  await waitForDrawing(page, count);
  const keyStep = Math.max(1, Math.round(Math.max(beforeKeys.width, beforeKeys.height) / 100));
  assert.equal((await cropShown(page)).y, Math.min(beforeKeys.y + 10 * keyStep, 300 - beforeKeys.height));
  count = await drawn(page);
  const image = await page.locator('#source').boundingBox();
  const frame = await page.locator('#window').boundingBox();
  const startY = frame.y > image.y + 20 ? image.y + 4 : frame.y + frame.height + 4;
  await page.mouse.move(image.x + 4, startY);
  await page.mouse.down();
  await page.mouse.move(image.x + image.width / 3, startY + 20, { steps: 5 });
  await page.mouse.up();
  await waitForDrawing(page, count);
  const drawnCrop = (await page.textContent('#crop-text')).match(/drawn crop (\d+),(\d+),(\d+),(\d+)$/);
  assert.ok(drawnCrop, await page.textContent('#crop-text'));
  assert.ok(Number(drawnCrop[1]) <= 8 && Number(drawnCrop[3]) < 200, drawnCrop[0]);
  // A new width typed key by key: the crop keeps its centre and area, at the new aspect.
  const asDrawn = await cropShown(page);
  count = await drawn(page);
  await page.fill('#width', '');
  await page.type('#width', '200', { delay: 30 });
  await waitForDrawing(page, count);
  const typed = await cropShown(page);
  const centre = (c) => [c.x + c.width / 2, c.y + c.height / 2];
  const area = (c) => c.width * c.height;
  assert.ok(Math.abs(typed.width / typed.height - 200 / 144) < 0.05, `${typed.width}×${typed.height}`);
  assert.ok(Math.abs(area(typed) / area(asDrawn) - 1) < 0.1, `${JSON.stringify(asDrawn)} ${JSON.stringify(typed)}`);
  centre(typed).forEach((v, i) => assert.ok(Math.abs(v - centre(asDrawn)[i]) < 12, `${JSON.stringify(typed)}`));
  count = await drawn(page);
  await page.fill('#width', '320');
  await waitForDrawing(page, count);

  // A dither mode and equal tones, then save with Enter and make the same file with the command.
  count = await drawn(page);
  await page.selectOption('#dither', 'linear');
  await page.fill('#brightness', '144');
  await page.fill('#height', '144');
  await page.fill('#contrast', '144');
  await waitForDrawing(page, count);
  await page.fill('#output', 'studio-test.pix');
  await page.press('#output', 'Enter');
  await page.waitForFunction(() => document.getElementById('saved').textContent.startsWith('Saved'));
  const command = await page.textContent('#command');
  // The command wraps between its words, never inside one.
  const brokenWords = await page.evaluate(() => {
    const broken = [];
    const texts = document.createTreeWalker(document.getElementById('command'), NodeFilter.SHOW_TEXT);
    while (texts.nextNode()) {
      for (const word of texts.currentNode.textContent.matchAll(/\S+/g)) {
        const range = document.createRange();
        range.setStart(texts.currentNode, word.index);
        range.setEnd(texts.currentNode, word.index + word[0].length);
        if (range.getClientRects().length > 1) broken.push(word[0]);
      }
    }
    return broken;
  });
  assert.deepEqual(brokenWords, [], 'words broken across lines');
  const words = shellWords(command);
  assert.deepEqual(words.slice(0, 3), ['quantara', 'pictures/picture.png', 'pix/studio-test.pix']);
  for (const part of ['--dither-mode linear', '--brightness 144', '--contrast 144', '--crop ']) {
    assert.ok(command.includes(part), command);
  }
  const savedPath = path.join(work, words[2]);
  const saved = fs.readFileSync(savedPath);
  fs.rmSync(savedPath);
  execFileSync('bash', ['-c', command],
    { cwd: work, env: { ...process.env, PATH: `${path.dirname(quantara)}:${process.env.PATH}` } });
  assert.ok(saved.equals(fs.readFileSync(savedPath)), 'the saved file is what the command line makes');
  // The download is the same file.
  const href = await page.getAttribute('#download', 'href');
  const downloaded = await page.evaluate(async (url) => Array.from(new Uint8Array(await (await fetch(url)).arrayBuffer())),
    href.replace('studio-test.pix', 'x.pix'));
  assert.ok(saved.equals(Buffer.from(downloaded)), 'the download is the saved file');
  // Once anything changes, the command shown would make another file: it goes.
  count = await drawn(page);
  await page.fill('#brightness', '143');
  await waitForDrawing(page, count);
  assert.equal(await page.isHidden('#command-row'), true, 'no stale command');

  // A file that is not a .pix picture is replaced only when the page confirms; the refusal is
  // shown beside the button, in place of the earlier "Saved".
  fs.writeFileSync(path.join(out, 'notes.pix'), 'keep me');
  await page.fill('#output', 'notes.pix');
  page.once('dialog', (dialog) => dialog.dismiss());
  await page.click('#save');
  await page.waitForFunction(() => document.getElementById('saved').textContent.includes('notes.pix'));
  assert.match(await page.textContent('#saved'), /exists and is not a \.pix picture/);
  assert.equal(fs.readFileSync(path.join(out, 'notes.pix'), 'utf8'), 'keep me');
  const savedBox = await page.locator('#saved').boundingBox();
  const buttonBox = await page.locator('#save').boundingBox();
  assert.ok(Math.abs(savedBox.y - buttonBox.y) < 40, 'the refusal is beside the button');
  assert.ok(await inView(page, '#saved'));

  // A picture changed on disk, with its old time: the source view and the result follow it.
  const sourceBefore = await page.getAttribute('#source', 'src');
  const resultBefore = await page.evaluate(() => document.getElementById('result').toDataURL());
  const stamp = fs.statSync(path.join(pictures, 'picture.png'));
  execFileSync(tolvane, ['preview', path.join(samples, 'picture.png'), path.join(work, 'other.png'), '400', '300',
    '--dither-mode', 'ordered']);
  fs.copyFileSync(path.join(work, 'other.png'), path.join(pictures, 'picture.png'));
  fs.utimesSync(path.join(pictures, 'picture.png'), stamp.atime, stamp.mtime);
  count = await drawn(page);
  await page.selectOption('#dither', 'none');
  await waitForDrawing(page, count);
  await page.waitForFunction((before) => document.getElementById('source').getAttribute('src') !== before &&
    document.getElementById('source').complete, sourceBefore);
  assert.notEqual(await page.evaluate(() => document.getElementById('result').toDataURL()), resultBefore);

  // The same picture made undecodable: its message, and nothing of the old results left.
  fs.writeFileSync(path.join(pictures, 'picture.png'), 'not a picture at all');
  count = await failures(page);
  await page.selectOption('#dither', 'classic');
  await waitForFailure(page, count);
  assert.match(await page.textContent('#error'), /Failed to open image|Failed to decode|not|unknown/i);
  assert.deepEqual(await resultShown(page), { width: 0, height: 0, counts: 0, size: '' }, 'old results cleared');
  assert.equal(await page.isHidden('#source'), true, 'the old source is gone too');
  fs.writeFileSync(path.join(pictures, 'picture.png'), original);
  count = await drawn(page);
  await page.selectOption('#dither', 'none');
  await waitForDrawing(page, count);
  await page.waitForFunction(() => document.getElementById('source').complete &&
    document.getElementById('source').naturalWidth > 0);

  // A picture that is slow to come: until it is on screen, neither the old picture nor a window is.
  const isSource = (url) => new URL(url).pathname === '/api/source';
  await page.route(isSource, async (route) => {
    await new Promise((resolve) => { setTimeout(resolve, 1500); });
    // A request the page has given up meanwhile (it asked for another picture) is handled already.
    await route.continue().catch(() => {});
  });
  count = await drawn(page);
  await page.selectOption('#picture', 'p:turned.png');
  await waitForDrawing(page, count);
  assert.equal(await page.isHidden('#source'), true, 'the old picture is gone while the new one loads');
  assert.equal(await page.isHidden('#window'), true, 'no window over a picture not yet shown');
  await page.unroute(isSource);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('source')).visibility === 'visible' &&
    !document.getElementById('window').hidden, undefined, { timeout: 10000 });
  assert.match(await page.textContent('#source-size'), /^300 × 400 upright/);
  // A crop low in the upright picture, then the picture read as stored: the crop is dropped.
  await page.focus('#window');
  for (let i = 0; i < 3; i += 1) {
    count = await drawn(page);
    await page.keyboard.press('Shift+ArrowDown');
    await waitForDrawing(page, count);
  }
  const low = await cropShown(page);
  assert.ok(low.y + low.height > 300, JSON.stringify(low));
  count = await drawn(page);
  await page.uncheck('#orient');
  await waitForAnswer(page, count, await failures(page));
  assert.equal(await page.textContent('#error'), '');
  assert.doesNotMatch(await page.textContent('#crop-text'), /drawn crop/);
  await page.check('#orient');
  count = await drawn(page);
  await page.selectOption('#picture', 'p:picture.png');
  await waitForDrawing(page, count);

  // The page as a user sees it, for the README.
  await page.fill('#output', 'picture.pix');
  await page.selectOption('#dither', 'linear');
  await page.fill('#brightness', '110');
  await page.fill('#contrast', '100');
  count = await drawn(page);
  await page.click('#clear-crop');
  await waitForDrawing(page, count);
  await page.press('#output', 'Enter');
  await page.waitForFunction(() => document.getElementById('saved').textContent.startsWith('Saved'));
  await page.screenshot({ path: path.join(path.resolve(workRoot), 'studio.png') });
  assert.deepEqual(pageErrors, []);
  assert.deepEqual(refusedRequests, [], 'the page asks for nothing it is refused (such as an icon)');
} finally {
  await browser.close();
  studio.child.kill('SIGINT');
}
const ended = await studio.exited;
assert.equal(ended.code, 0, `tolvane studio ended with ${ended.code} ${ended.signal}: ${ended.errors}`);

// An empty folder: said so, and Save does nothing it cannot; then the studio stops under the page.
const empty = path.join(work, 'empty');
fs.mkdirSync(empty);
const third = await startStudio(tolvane, ['--port', '0'], { cwd: empty });
const browser2 = await launchBrowser();
try {
  const page = await browser2.newPage({ viewport: VIEW });
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(third.url);
  await page.waitForSelector('#empty:not([hidden])');
  assert.match(await page.textContent('#empty'), /no picture/i);
  assert.equal(await page.isDisabled('#save'), true);
  assert.deepEqual(await page.evaluate(() => [document.getElementById('download').hasAttribute('href'),
    getComputedStyle(document.getElementById('download')).pointerEvents]), [false, 'none'], 'Download looks unusable');
  await page.evaluate(() => document.getElementById('save').click());
  third.child.kill('SIGTERM');
  assert.equal((await third.exited).code, 0);
  // The studio is gone: a change says so.
  await page.evaluate(() => {
    document.getElementById('picture').add(new Option('gone.png', 'p:gone.png'));
    document.getElementById('picture').value = 'p:gone.png';
    document.getElementById('picture').dispatchEvent(new Event('change'));
  });
  await page.waitForFunction(() => document.getElementById('error').textContent.startsWith('The studio has stopped'));
  assert.deepEqual(pageErrors, []);
} finally {
  await browser2.close();
}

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
  const query = (name) => `/api/convert?token=${second.token}&picture=${name}&a0=32&a1=16`;
  assert.equal((await raw(second.port, query('inside.png'), host)).status, 200);
  assert.equal((await raw(second.port, query('outside.png'), host)).status, 404);
} finally {
  second.child.kill('SIGTERM');
}
const secondEnded = await second.exited;
assert.equal(secondEnded.code, 0, `SIGTERM: ${secondEnded.code} ${secondEnded.signal}`);
console.log('studio in Chromium: all checks passed');
