// Shared by the browser tests: Debian's Chromium through playwright-core, pictures compared over
// the band between the letterbox bars, and the page's state read without giving it a user gesture.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const {chromium} = require('playwright-core');
const {PNG} = require('pngjs');

// The site under test and the copy of it without demo.data (scripts/test-web.sh serves both).
const siteUrl = process.env.ZUV_WEB_URL;
const noDataUrl = process.env.ZUV_WEB_NODATA_URL;
if (!siteUrl) throw new Error('ZUV_WEB_URL is not set: run the browser tests through scripts/test-web.sh');

// Chromium on SwiftShader (no GPU here), with nothing of its own on the network.
function launch(extraArgs = []) {
  return chromium.launch({
    executablePath: process.env.ZUV_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--disable-quic', '--no-first-run', ...extraArgs],
  });
}

// Playwright's evaluate and waitForFunction count as a user gesture (the page's sound may then
// start without a click), so until the click the page is watched only through what this script,
// run before the page's own, records and prints: its states on the console, every AudioContext's
// states, the music clock sampled every 200 ms and the time of the first click.
const watchPage = () => {
  const w = (window.__zuvWatch = {contexts: [], clock: [], clickAt: null});
  const Original = window.AudioContext;
  if (Original) {
    window.AudioContext = class extends Original {
      constructor(...a) {
        super(...a);
        const entry = {states: [{t: performance.now(), state: this.state}]};
        w.contexts.push(entry);
        this.addEventListener('statechange', () => entry.states.push({t: performance.now(), state: this.state}));
      }
    };
  }
  document.addEventListener('click', () => { if (w.clickAt === null) w.clickAt = performance.now(); }, true);
  document.addEventListener('DOMContentLoaded', () => {
    const root = document.documentElement;
    const say = () => console.log('zuv-state:' + root.dataset.state);
    say();
    new MutationObserver(say).observe(root, {attributes: true, attributeFilter: ['data-state']});
  });
  setInterval(() => {
    const M = window.Module;
    if (M && typeof M._ZuvMusicTimeMs === 'function') {
      try { w.clock.push({t: performance.now(), ms: M._ZuvMusicTimeMs()}); } catch (e) { /* not yet */ }
    }
  }, 200);
};

// A new page of WIDTHxHEIGHT CSS pixels at one device pixel each, watched from its start; its
// console lines and page errors are kept for failure messages.
async function openPage(browser, width = 800, height = 600) {
  const context = await browser.newContext({viewport: {width, height}, deviceScaleFactor: 1});
  const page = await context.newPage();
  await page.addInitScript(watchPage);
  page.consoleLines = [];
  page.states = [];
  page.on('console', (m) => {
    const text = m.text();
    page.consoleLines.push(text);
    if (text.startsWith('zuv-state:')) page.states.push(text.slice(10));
  });
  page.on('pageerror', (e) => page.consoleLines.push('pageerror: ' + e.message));
  page.cdp = await context.newCDPSession(page);
  return page;
}

// Waits until the page's state (as its console says) is STATE; no gesture.
async function waitForState(page, state, timeoutMs = 180000) {
  const start = Date.now();
  while (!page.states.includes(state)) {
    if (Date.now() - start > timeoutMs) {
      throw new Error(`the page never reached "${state}" in ${timeoutMs} ms (states: ${page.states.join(' ')});` +
                      ` its console:\n${page.consoleLines.slice(-20).join('\n')}`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

// The page as it is on the screen, as RGBA; through the DevTools protocol, no gesture.
async function screenshot(page, file) {
  const {data} = await page.cdp.send('Page.captureScreenshot', {format: 'png'});
  const bytes = Buffer.from(data, 'base64');
  if (file) {
    fs.mkdirSync(path.dirname(file), {recursive: true});
    fs.writeFileSync(file, bytes);
  }
  return PNG.sync.read(bytes);
}

function readPng(file) {
  return PNG.sync.read(fs.readFileSync(file));
}

// The rows between the letterbox bars of a picture HEIGHT rows tall (common/band.h: rows 130 to
// 350 of 480, the partly covered edge rows included).
function bandRows(height) {
  return {first: Math.floor(height * 130 / 480), end: Math.ceil(height * 350 / 480)};
}

// PSNR (dB, over R, G and B) of the rows [first, end) of two pictures of one size.
function psnr(a, b, rows) {
  let sum = 0, n = 0;
  for (let y = rows.first; y < rows.end; y++) {
    for (let x = 0; x < a.width; x++) {
      const i = (y * a.width + x) * 4;
      for (let c = 0; c < 3; c++) {
        const d = a.data[i + c] - b.data[i + c];
        sum += d * d;
        n++;
      }
    }
  }
  return sum === 0 ? Infinity : 10 * Math.log10(255 * 255 / (sum / n));
}

// Mean SSIM of the luma (BT.601) of the rows [first, end): 8x8 windows every 4 pixels, the usual
// constants for 8-bit pictures.
function ssim(a, b, rows) {
  const w = a.width;
  const luma = (p, x, y) => {
    const i = (y * w + x) * 4;
    return 0.299 * p.data[i] + 0.587 * p.data[i + 1] + 0.114 * p.data[i + 2];
  };
  const C1 = (0.01 * 255) ** 2, C2 = (0.03 * 255) ** 2;
  let total = 0, windows = 0;
  for (let y0 = rows.first; y0 + 8 <= rows.end; y0 += 4) {
    for (let x0 = 0; x0 + 8 <= w; x0 += 4) {
      let sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
      for (let y = y0; y < y0 + 8; y++) {
        for (let x = x0; x < x0 + 8; x++) {
          const va = luma(a, x, y), vb = luma(b, x, y);
          sa += va; sb += vb; saa += va * va; sbb += vb * vb; sab += va * vb;
        }
      }
      const n = 64, ma = sa / n, mb = sb / n;
      const va = saa / n - ma * ma, vb = sbb / n - mb * mb, cov = sab / n - ma * mb;
      total += ((2 * ma * mb + C1) * (2 * cov + C2)) / ((ma * ma + mb * mb + C1) * (va + vb + C2));
      windows++;
    }
  }
  return total / windows;
}

// Share of the pixels in rows [first, end) brighter than LEVEL in any channel.
function litShare(p, rows = {first: 0, end: p.height}, level = 16, columns = {first: 0, end: p.width}) {
  let lit = 0, n = 0;
  for (let y = rows.first; y < rows.end; y++) {
    for (let x = columns.first; x < columns.end; x++) {
      const i = (y * p.width + x) * 4;
      if (p.data[i] > level || p.data[i + 1] > level || p.data[i + 2] > level) lit++;
      n++;
    }
  }
  return lit / n;
}

// Mean absolute difference per channel of the rows [first, end).
function meanDifference(a, b, rows) {
  let sum = 0, n = 0;
  for (let y = rows.first; y < rows.end; y++) {
    for (let x = 0; x < a.width; x++) {
      const i = (y * a.width + x) * 4;
      for (let c = 0; c < 3; c++) { sum += Math.abs(a.data[i + c] - b.data[i + c]); n++; }
    }
  }
  return sum / n;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

module.exports = {siteUrl, noDataUrl, launch, openPage, waitForState, screenshot, readPng, bandRows, psnr,
                  ssim, litShare, meanDifference, sleep};
