// Times the studio page from a changed control to the new result drawn: 20 changes alternating
// the dither mode and the brightness (settings after scaling: the picture scaled before serves),
// then 20 changes of the gravity (each scales the whole picture again), each measured in the page
// from the input event to the frame after the answer is drawn. Then, asked of the server
// directly, 20 saves and 20 downloads of the conversion last shown (attention placing the
// window), which the measures and the scaled picture kept since serve.
//   node studio_latency.mjs <tolvane> <picture> <output dir>
import fs from 'node:fs';
import http from 'node:http';
import { launchBrowser, startStudio, waitForDrawing } from '../tolvane/tests/browser/studio_driver.mjs';

// Sets control `id` to `value` as the user would and gives the milliseconds from the input event
// to the frame after the new result is drawn.
async function timeChange(page, id, value) {
  return page.evaluate(([control, text]) => new Promise((resolve) => {
    const before = Number(document.body.dataset.converted || 0);
    const observer = new MutationObserver(() => {
      if (Number(document.body.dataset.converted || 0) > before) {
        observer.disconnect();
        requestAnimationFrame(() => resolve(performance.now() - t0));
      }
    });
    observer.observe(document.body, { attributes: true });
    const element = document.getElementById(control);
    const t0 = performance.now();
    element.value = text;
    element.dispatchEvent(new Event('input', { bubbles: true }));
  }), [id, value]);
}

const [tolvane, picture, out] = process.argv.slice(2);
fs.mkdirSync(out, { recursive: true });
const studio = await startStudio(tolvane, [picture, '--out', out]);
const browser = await launchBrowser();
const times = [];
const rescaled = [];
const direct = [];
const saves = [];
const downloads = [];

// The milliseconds the server takes to answer `method` `path` in full, with status 200.
async function timeRequest(method, path) {
  const t0 = performance.now();
  await new Promise((resolve, reject) => {
    http.request({ host: '127.0.0.1', port: studio.port, method, path }, (response) => {
      response.on('data', () => {});
      response.on('end', () => (response.statusCode === 200 ? resolve() : reject(new Error(`${path}: ${response.statusCode}`))));
    }).on('error', reject).end();
  });
  return performance.now() - t0;
}
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  const started = Date.now();
  await page.goto(studio.url);
  await waitForDrawing(page, 0);
  console.log(`first result (decoding the picture once): ${Date.now() - started} ms`);
  const modes = ['linear', 'ordered', 'classic', 'none'];
  for (let i = 0; i < 20; ++i) {
    const [id, value] = i % 2 === 0 ? ['dither', modes[(i / 2) % modes.length]] : ['brightness', String(101 + i)];
    const ms = await timeChange(page, id, value);
    times.push(ms);
    console.log(`change ${String(i + 1).padStart(2)} (${id} ${value}): ${ms.toFixed(1)} ms`);
  }
  const gravities = ['north', 'south', 'centre', 'attention'];
  for (let i = 0; i < 20; ++i) {
    const value = gravities[i % gravities.length];
    const ms = await timeChange(page, 'gravity', value);
    rescaled.push(ms);
    console.log(`change ${String(i + 21).padStart(2)} (gravity ${value}): ${ms.toFixed(1)} ms`);
  }
  // The reference, in the same sitting: the same conversions asked of the server directly, without
  // the browser.
  const name = (await page.inputValue('#picture')).slice(2);
  for (let i = 0; i < 20; ++i) {
    const args = ['320', '144', '--dither-mode', modes[(i >> 1) % modes.length], '--brightness', String(101 + i)];
    const query = new URLSearchParams([['token', studio.token], ['picture', name], ...args.map((a, i) => [`a${i}`, a])]);
    direct.push(await timeRequest('GET', `/api/convert?${query}`));
  }
  const shown = ['320', '144', '--gravity', 'attention'];
  const shownQuery = (more) => new URLSearchParams([['token', studio.token], ['picture', name], ...more,
    ...shown.map((a, i) => [`a${i}`, a])]);
  await timeRequest('GET', `/api/convert?${shownQuery([])}`);
  for (let i = 0; i < 20; ++i) {
    saves.push(await timeRequest('POST', `/api/save?${shownQuery([['output', 'bench.pix']])}`));
    downloads.push(await timeRequest('GET', `/api/pix?${shownQuery([['output', 'bench.pix']])}`));
  }
} finally {
  await browser.close();
  studio.child.kill('SIGINT');
  await studio.exited;
}
const median = (list) => { const s = [...list].sort((a, b) => a - b); return (s[9] + s[10]) / 2; };
const worst = (list) => Math.max(...list);
console.log(`page:   median ${median(times).toFixed(1)} ms, worst ${worst(times).toFixed(1)} ms (target: 150 ms)`);
console.log(`page, gravity changes (scaling again): median ${median(rescaled).toFixed(1)} ms, worst ${worst(rescaled).toFixed(1)} ms`);
console.log(`server: median ${median(direct).toFixed(1)} ms, worst ${worst(direct).toFixed(1)} ms (the same conversions asked directly)`);
console.log(`saves after the change shown: median ${median(saves).toFixed(1)} ms, worst ${worst(saves).toFixed(1)} ms`);
console.log(`downloads after the change shown: median ${median(downloads).toFixed(1)} ms, worst ${worst(downloads).toFixed(1)} ms`);
console.log(`ratio page / server: median ${(median(times) / median(direct)).toFixed(2)}, worst ${(worst(times) / worst(direct)).toFixed(2)}`);
