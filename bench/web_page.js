// The browser half of bench/web.sh (prints figures, asserts nothing): in headless Chromium on
// SwiftShader at 800x600,
//   first-frame: the time from opening the page to the question and to the show's first frame
//                when the click on No comes at once;
//   playback:    ?start=START&mute, No, then frames drawn (animation frames) and the music clock
//                over SECONDS seconds;
//   unthrottled: the same in a Chromium whose animation frames are not held to the display's
//                60 Hz (--disable-frame-rate-limit --disable-gpu-vsync), as the native window under
//                Xvfb is not: the time the web build takes to make a frame;
//   bytes:       what the page downloaded (as the server sent it).
// ZUV_WEB_URL is the site's address; NODE_PATH finds playwright-core.
'use strict';
const {launch, openPage, waitForState, sleep} = require('../tests/web/support.js');

const startMs = Number(process.argv[2] || 45000);
const seconds = Number(process.argv[3] || 20);
const url = process.env.ZUV_WEB_URL;

// Counts the animation frames and times the show's first one, from before the page's own script.
const countFrames = () => {
  const w = (window.__zuvBench = {frames: 0, startedAt: null, firstFrameAt: null});
  const tick = (t) => {
    w.frames++;
    if (w.startedAt !== null && w.firstFrameAt === null) w.firstFrameAt = t;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  document.addEventListener('DOMContentLoaded', () => {
    new MutationObserver(() => {
      if (document.documentElement.dataset.started && w.startedAt === null) w.startedAt = performance.now();
    }).observe(document.documentElement, {attributes: true});
  });
};

(async () => {
  const browser = await launch();
  try {
    // First frame, with the click at once; the bytes of that load.
    let page = await openPage(browser);
    await page.addInitScript(countFrames);
    const bytes = new Map();
    await page.cdp.send('Network.enable');
    const urls = new Map();
    page.cdp.on('Network.responseReceived', (e) => urls.set(e.requestId, e.response.url));
    page.cdp.on('Network.loadingFinished', (e) => {
      const name = (urls.get(e.requestId) || '?').split('/').pop() || 'index.html';
      bytes.set(name, (bytes.get(name) || 0) + e.encodedDataLength);
    });
    await page.goto(url + 'index.html');
    await waitForState(page, 'question');
    await page.getByRole('button', {name: 'No'}).click();
    await page.waitForFunction(() => window.__zuvBench.firstFrameAt !== null, null, {timeout: 120000});
    const timing = await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      return {question: null, started: window.__zuvBench.startedAt, first: window.__zuvBench.firstFrameAt,
              navStart: nav ? nav.startTime : 0};
    });
    const question = await page.evaluate(() => window.__zuvWatch.clickAt);
    console.log(`first-frame: question on screen and clicked at ${(question / 1000).toFixed(2)} s, ` +
                `music started at ${(timing.started / 1000).toFixed(2)} s, first frame of the show at ` +
                `${(timing.first / 1000).toFixed(2)} s after opening the page`);
    let total = 0;
    for (const [name, n] of [...bytes].sort((a, b) => b[1] - a[1])) {
      total += n;
      console.log(`bytes: ${name} ${n}`);
    }
    console.log(`bytes: total ${total} as served here (${(total / 1048576).toFixed(2)} MiB)`);
    await page.context().close();

    await playback(browser, 'playback');
  } finally {
    await browser.close();
  }
  const unthrottled = await launch(['--disable-frame-rate-limit', '--disable-gpu-vsync']);
  try {
    await playback(unthrottled, 'unthrottled');
  } finally {
    await unthrottled.close();
  }
})().catch((e) => {
  console.error(`web_page.js: ${e.stack || e}`);
  process.exit(1);
});

// The show played over a stretch; its lines start with label.
async function playback(browser, label) {
  const page = await openPage(browser);
  await page.addInitScript(countFrames);
  await page.goto(`${url}index.html?start=${startMs}&mute`);
  await waitForState(page, 'question');
  await page.getByRole('button', {name: 'No'}).click();
  await page.waitForFunction(() => window.__zuvBench.startedAt !== null, null, {timeout: 120000});
  await sleep(1000);
  const read = () => page.evaluate(() => ({frames: window.__zuvBench.frames, t: performance.now(),
                                           ms: Number(document.documentElement.dataset.musicMs)}));
  const a = await read();
  await sleep(seconds * 1000);
  const b = await read();
  const wall = (b.t - a.t) / 1000;
  console.log(`${label}: ${b.frames - a.frames} frames in ${wall.toFixed(1)} s, ` +
              `${((b.frames - a.frames) / wall).toFixed(1)} fps; music clock ${a.ms} -> ${b.ms} ms`);
  await page.keyboard.press('Escape');
  await sleep(1500);
  const summary = page.consoleLines.filter((l) => /frames drawn/.test(l)).pop();
  if (summary) console.log(`${label}: the show's own summary: ${summary}`);
  await page.context().close();
}
