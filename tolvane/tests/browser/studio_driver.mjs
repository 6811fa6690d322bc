// Starting `tolvane studio` and Debian's Chromium on its page, for the browser test and the latency
// benchmark. The driver (playwright-core) is loaded from STUDIO_NODE_DIR, where `npm ci` put it.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';

const nodeDir = process.env.STUDIO_NODE_DIR;
if (!nodeDir) throw new Error('STUDIO_NODE_DIR must name the folder where npm ci installed the driver');
const { chromium } = createRequire(path.join(path.resolve(nodeDir), 'package.json'))('playwright-core');

// Runs `tolvane studio <args>` (in the folder options.cwd, when given) and resolves once it has printed its address.
export function startStudio(tolvane, args, options = {}) {
  const child = spawn(tolvane, ['studio', ...args], { stdio: ['ignore', 'pipe', 'pipe'], cwd: options.cwd });
  let output = '';
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, errors })));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address from tolvane studio: ${output}${errors}`)), 30000);
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const found = output.match(/http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+)/);
      if (found) {
        clearTimeout(timer);
        resolve({ child, exited, url: found[0], port: Number(found[1]), token: found[2] });
      }
    });
    child.on('exit', () => reject(new Error(`tolvane studio ended: ${output}${errors}`)));
  });
}

// Debian's Chromium, headless, with nothing that reaches out to the network.
export function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

// How many answers the page has drawn so far.
export function drawn(page) {
  return page.evaluate(() => Number(document.body.dataset.converted || 0));
}

// Waits until the page has drawn more than `count` answers and has nothing in flight.
export async function waitForDrawing(page, count) {
  await page.waitForFunction((n) => Number(document.body.dataset.converted || 0) > n && !document.body.dataset.busy,
    count, { timeout: 60000 });
}
