// The page as a player, driven as its users drive it: by keyboard alone (the question by Tab and
// Enter, pause, seek by scene, end, play again), by touch in Chromium's phone emulation (a tap shows
// the controls, which fade; pause, a seek on the bar, end, play again; the portrait hint), a link to
// a moment (#t=77) and the address after a pause; and the first screen on a slow link (10 Mbit/s,
// 40 ms, Chromium's network emulation) from the site's own serve.py: the question within 1 s, the
// bytes over the wire.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const {devices} = require('playwright-core');
const {siteUrl, launch, openPage, waitForState, sleep} = require('./support.js');

const servedUrl = process.env.ZUV_WEB_SERVED_URL;  // the site through serve.py
const shots = process.env.ZUV_WEB_SHOTS || null;
const shot = (name) => (shots ? path.join(shots, name) : null);

let browser;
test.before(async () => { browser = await launch(); });
test.after(async () => { await browser.close(); });

const heard = (page) => page.evaluate(() => window.Module._ZuvHeardMs());
const isPaused = (page) => page.evaluate(() => document.documentElement.dataset.paused === '1');
const focusedName = (page) => page.evaluate(() => {
  const e = document.activeElement;
  return e ? (e.getAttribute('aria-label') || e.textContent || e.id || e.tagName).trim() : '';
});

// Presses Tab until the focused control is named NAME (at most 20 times).
async function tabTo(page, name) {
  for (let i = 0; i < 20; i++) {
    await page.keyboard.press('Tab');
    if ((await focusedName(page)) === name) return;
  }
  throw new Error(`Tab never reached "${name}" (last: "${await focusedName(page)}")`);
}

test('keyboard alone: the question by Tab and Enter, pause, seek by scene, end, play again', async () => {
  const page = await openPage(browser);
  await page.goto(siteUrl + 'index.html');
  await waitForState(page, 'question');
  await tabTo(page, 'No');
  await page.keyboard.press('Enter');
  await waitForState(page, 'playing', 60000);
  await page.waitForFunction(() => document.documentElement.dataset.started === '1', null, {timeout: 60000});
  await sleep(1500);
  const playing = await heard(page);
  const sound = await page.evaluate(() => window.__zuvWatch.contexts.map((c) => c.states.map((x) => x.state).join('>')));
  assert.ok(playing > 500, `the show is at ${playing} ms 1.5 s after the answer (its sound: ${sound})`);

  await tabTo(page, 'Pause');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.documentElement.dataset.paused === '1', null, {timeout: 5000});
  const at = await heard(page);
  await sleep(800);
  assert.ok(Math.abs((await heard(page)) - at) < 50, 'the show ran on after Pause');
  const address = await page.evaluate(() => location.hash);
  console.log(`paused at ${at.toFixed(0)} ms; the address says ${address}`);
  assert.ok(Math.abs(Number(/t=([0-9.]+)/.exec(address)[1]) * 1000 - at) < 150, 'the address does not hold the time');

  // The seek bar: Page Down goes to the next scene (the torus at 25 s).
  await tabTo(page, 'Position in the show');
  await page.keyboard.press('PageDown');
  await sleep(500);
  const sought = await heard(page);
  console.log(`Page Down on the seek bar: ${sought.toFixed(0)} ms`);
  assert.ok(sought >= 25000 && sought < 25600, `Page Down went to ${sought} ms, not to the next scene at 25 s`);
  await tabTo(page, 'Play');
  await page.keyboard.press(' ');
  await page.waitForFunction(() => document.documentElement.dataset.paused === '0', null, {timeout: 5000});
  // The arrow keys seek 5 s wherever the focus is not on the slider.
  await page.evaluate(() => document.activeElement.blur());
  const before = await heard(page);
  await page.keyboard.press('ArrowRight');
  await sleep(400);
  const after = await heard(page);
  console.log(`ArrowRight: ${before.toFixed(0)} -> ${after.toFixed(0)} ms`);
  assert.ok(after - before > 4500 && after - before < 6500, 'ArrowRight did not seek 5 s');

  await tabTo(page, 'End');
  await page.keyboard.press('Enter');
  await waitForState(page, 'ended', 10000);
  await tabTo(page, 'Continue');
  await tabTo(page, 'Play Again');
  await page.keyboard.press('Enter');
  await waitForState(page, 'playing', 10000);
  await sleep(1000);
  const again = await heard(page);
  assert.ok(again < 2500, `Play Again started at ${again} ms`);
  await page.context().close();
});

test('touch on a phone: a tap shows the controls, they fade; pause, seek, end, continue', async () => {
  const context = await browser.newContext({...devices['Pixel 7']});
  const page = await context.newPage();
  await page.goto(siteUrl + 'index.html');
  await page.waitForFunction(() => document.documentElement.dataset.state === 'question');
  await page.getByRole('button', {name: 'No'}).tap();
  await page.waitForFunction(() => document.documentElement.dataset.started === '1', null, {timeout: 60000});
  assert.ok(await page.locator('#turn').isVisible(), 'no hint to turn the phone in portrait');
  await sleep(3800);
  const idle = await page.evaluate(() => document.getElementById('controls').classList.contains('idle'));
  assert.ok(idle, 'the controls did not fade while nobody touched the page');
  await page.touchscreen.tap(200, 300);
  await sleep(300);
  await screenshot_(page, 'phone-controls.png');
  assert.ok(!(await page.evaluate(() => document.getElementById('controls').classList.contains('idle'))),
            'a tap did not show the controls');
  await page.getByRole('button', {name: 'Pause'}).tap();
  await page.waitForFunction(() => document.documentElement.dataset.paused === '1', null, {timeout: 5000});
  // A tap at the middle of the seek bar: about the middle of the show.
  const bar = await page.locator('#seek').boundingBox();
  await page.touchscreen.tap(bar.x + bar.width / 2, bar.y + bar.height / 2);
  await sleep(500);
  const middle = await heard(page);
  console.log(`a tap at the middle of the seek bar: ${middle.toFixed(0)} ms`);
  assert.ok(middle > 50000 && middle < 72000, `the tap took the show to ${middle} ms`);
  await page.getByRole('button', {name: 'Play'}).tap();
  await page.waitForFunction(() => document.documentElement.dataset.paused === '0', null, {timeout: 5000});
  await page.getByRole('button', {name: 'End'}).tap();
  await page.waitForFunction(() => document.documentElement.dataset.state === 'ended', null, {timeout: 10000});
  const endedAt = await heard(page);
  await page.getByRole('button', {name: 'Continue'}).tap();
  await page.waitForFunction(() => document.documentElement.dataset.state === 'playing', null, {timeout: 5000});
  await sleep(1000);
  const on = await heard(page);
  console.log(`ended at ${endedAt.toFixed(0)} ms, Continue: ${on.toFixed(0)} ms`);
  assert.ok(on >= endedAt && on - endedAt < 2500, 'Continue did not go on from where the show was ended');
  await context.close();
});

async function screenshot_(page, name) {
  if (shots) await page.screenshot({path: shot(name)});
}

test('#t=77 opens the show at 77 s, after the click', async () => {
  const page = await openPage(browser);
  await page.goto(siteUrl + 'index.html#t=77');
  await waitForState(page, 'question');
  await page.getByRole('button', {name: 'No'}).click();
  await page.waitForFunction(() => document.documentElement.dataset.started === '1', null, {timeout: 60000});
  await sleep(500);
  const ms = await heard(page);
  console.log(`#t=77: the show at ${ms.toFixed(0)} ms`);
  assert.ok(ms >= 77000 && ms < 79000, `#t=77 started at ${ms} ms`);
  await page.context().close();
});

test('the first screen on a 10 Mbit/s link with 40 ms latency: the question within 1 s', async () => {
  assert.ok(servedUrl, 'ZUV_WEB_SERVED_URL is not set');
  const page = await openPage(browser);
  // The time the question is first on the screen: the frame after the page shows it.
  await page.addInitScript(() => {
    new MutationObserver(() => {
      const root = document.documentElement;
      if (root && root.dataset.state === 'question' && window.__questionAt === undefined) {
        window.__questionAt = null;
        requestAnimationFrame(() => { window.__questionAt = performance.now(); });
      }
    }).observe(document, {attributes: true, subtree: true, attributeFilter: ['data-state']});
  });
  await page.cdp.send('Network.enable');
  await page.cdp.send('Network.setCacheDisabled', {cacheDisabled: true});
  await page.cdp.send('Network.emulateNetworkConditions', {offline: false, latency: 40,
    downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8});
  let bytes = 0;
  page.cdp.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; });
  await page.goto(servedUrl + 'index.html');
  await page.waitForFunction(() => document.documentElement.dataset.loaded === '1', null, {timeout: 120000});
  const times = await page.evaluate(() => ({question: window.__questionAt,
                                           loaded: performance.now()}));
  console.log(`10 Mbit/s, 40 ms: the question at ${times.question.toFixed(0)} ms, the show loaded at ` +
              `${times.loaded.toFixed(0)} ms, ${(bytes / 1e6).toFixed(2)} MB over the wire`);
  assert.ok(times.question < 1000, `the question came ${times.question} ms after opening the page`);
  assert.ok(bytes <= 5.5e6, `${bytes} bytes over the wire`);
  await page.context().close();
});


// Animation frames per second over SECONDS, counted in the page.
function frameRate(page, seconds) {
  return page.evaluate((s) => new Promise((resolve) => {
    let frames = 0;
    const start = performance.now();
    const count = (t) => {
      frames++;
      if (t - start < s * 1000) requestAnimationFrame(count);
      else resolve(frames / ((t - start) / 1000));
    };
    requestAnimationFrame(count);
  }), seconds);
}

// The show in a WIDTHxHEIGHT window after SETTLE seconds of playing: its frame rate, its canvas and
// the canvas element's backing store.
async function showRate(width, height, settle) {
  const page = await openPage(browser, width, height);
  await page.goto(siteUrl + 'index.html?start=49010');
  await waitForState(page, 'question');
  await page.getByRole('button', {name: 'No'}).click();
  await page.waitForFunction(() => document.documentElement.dataset.started === '1', null, {timeout: 60000});
  await sleep(settle * 1000);
  const fps = await frameRate(page, 4);
  const sizes = await page.evaluate(() => ({canvas: `${window.Module._ZuvCanvasWidth()}x${window.Module._ZuvCanvasHeight()}`,
                                            element: `${canvas.width}x${canvas.height}`}));
  await page.context().close();
  return {fps, ...sizes};
}

// A nearly empty WebGL canvas filling a WIDTHxHEIGHT page: what the browser itself holds there.
async function emptyRate(width, height) {
  const page = await openPage(browser, width, height);
  await page.setContent('<body style="margin:0;background:#000"><canvas style="width:100vw;height:100vh;' +
    'display:block"></canvas><script>const c = document.querySelector("canvas"); c.width = innerWidth;' +
    'c.height = innerHeight; const gl = c.getContext("webgl2"); (function f(t) {' +
    'gl.clearColor((t % 1000) / 1000, 0, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT); requestAnimationFrame(f); })(0);' +
    '</script></body>');
  await sleep(1000);
  const fps = await frameRate(page, 4);
  await page.context().close();
  return fps;
}

// In one of three tries, as the sync tests measure: a machine busy elsewhere can slow one run alone,
// where a canvas that does not follow the frame time is slow in every one. Every reading is printed.
test('a 1920x1080 window on SwiftShader holds what the browser and the show hold at 800x600', async () => {
  let last = '';
  for (let attempt = 1; attempt <= 3; attempt++) {
    const browserFps = await emptyRate(1920, 1080);
    const small = await showRate(800, 600, 3);
    const large = await showRate(1920, 1080, 10);
    const want = 0.9 * Math.min(browserFps, small.fps);
    last = `SwiftShader: an empty WebGL canvas at 1920x1080 ${browserFps.toFixed(1)} fps; the show in ` +
           `800x600 ${small.fps.toFixed(1)} fps (canvas ${small.canvas}, element ${small.element}); in 1920x1080 ` +
           `${large.fps.toFixed(1)} fps (canvas ${large.canvas}, element ${large.element}); want ${want.toFixed(1)}`;
    console.log(`try ${attempt}: ${last}`);
    if (large.fps >= want) return;
  }
  assert.fail(`in three tries the show never held its rate in 1920x1080; the last: ${last}`);
});
