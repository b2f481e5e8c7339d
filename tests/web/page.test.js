// The page as a person uses it, in headless Chromium: the question over a black, silent page; No
// starts the show in the page; Yes goes fullscreen; F1, Space and Escape; the end screen and its
// Play Again; a start
// time; and the messages for a missing data file, a browser without WebGL and a bad address.
// ZUV_WEB_SHOTS=DIR keeps the screenshots (the question, the show, the end screen).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const {siteUrl, noDataUrl, launch, openPage, waitForState, screenshot, bandRows, litShare, meanDifference,
       sleep} = require('./support.js');

const shots = process.env.ZUV_WEB_SHOTS || null;
const shot = (name) => (shots ? path.join(shots, name) : null);
const band = bandRows(600);

let browser;
test.before(async () => { browser = await launch(); });
test.after(async () => { await browser.close(); });

async function watched(page) {
  return page.evaluate(() => window.__zuvWatch);
}

async function musicMs(page) {
  return page.evaluate(() => Number(document.documentElement.dataset.musicMs));
}

test('before the click the page is black and silent with the question; No starts the show', async () => {
  const page = await openPage(browser);
  await page.goto(siteUrl + 'index.html');
  await waitForState(page, 'question');
  await sleep(1500);
  const before = await screenshot(page, shot('question.png'));
  // Only the question's panel in the middle may be lit: every column outside its width is black.
  const sides = litShare(before, {first: 0, end: 600}, 8, {first: 0, end: 120}) +
                litShare(before, {first: 0, end: 600}, 8, {first: 680, end: 800});
  assert.equal(sides, 0, 'the page is lit beside the question before any click');
  assert.ok(litShare(before, {first: 250, end: 350}) > 0.005, 'the question is not on the screen');

  await page.getByRole('button', {name: 'No'}).click();
  const w = await watched(page);
  console.log(`AudioContexts: ${JSON.stringify(w.contexts)}; click at ${w.clickAt.toFixed(0)} ms`);
  assert.ok(w.contexts.length >= 1, 'the show made no AudioContext');
  for (const c of w.contexts) {
    for (const s of c.states) {
      if (s.t < w.clickAt) assert.notEqual(s.state, 'running', 'an AudioContext ran before the click');
    }
  }
  const clockBefore = w.clock.filter((s) => s.t < w.clickAt).map((s) => s.ms);
  console.log(`music clock before the click: ${clockBefore.length} samples, ${[...new Set(clockBefore)].join(', ')}`);
  assert.ok(new Set(clockBefore).size <= 1, 'the music clock moved before the click');

  await waitForState(page, 'playing', 10000);
  await page.waitForFunction(() => document.documentElement.dataset.started === '1', null, {timeout: 60000});
  const running = await page.evaluate(() => [window.Module.zuvSound && window.Module.zuvSound.context.state]);
  assert.deepEqual(running, ['running'], 'the show\'s AudioContext does not run after the click');
  const fullscreen = await page.evaluate(() => !!document.fullscreenElement);
  assert.equal(fullscreen, false, 'No went fullscreen');
  const size = await page.evaluate(() => [canvas.width, canvas.height, innerWidth * devicePixelRatio,
                                          innerHeight * devicePixelRatio]);
  // The window's device pixels, or a share of them of the same shape where the pace chose a smaller
  // canvas (the browser stretches the element).
  console.log(`the canvas element ${size[0]}x${size[1]} in a window of ${size[2]}x${size[3]} device pixels`);
  assert.ok(size[0] <= size[2] && size[1] <= size[3] && size[0] >= size[2] / 4, 'the canvas element is not the window\'s');
  assert.ok(Math.abs(size[0] / size[1] - size[2] / size[3]) < 0.02, 'the canvas element is not the window\'s shape');

  const t0 = await musicMs(page);
  const a = await screenshot(page, shot('show.png'));
  await sleep(2000);
  const t1 = await musicMs(page);
  const b = await screenshot(page);
  const change = meanDifference(a, b, band);
  console.log(`music clock ${t0} -> ${t1} ms over 2 s; band lit ${(litShare(a, band) * 100).toFixed(1)} %, ` +
              `frames differ by ${change.toFixed(2)} levels on average`);
  assert.ok(t1 - t0 > 1000 && t1 - t0 < 3500, `the music clock went from ${t0} to ${t1} in 2 s`);
  assert.ok(litShare(a, band) > 0.02, 'the show draws nothing in the band');
  assert.ok(change > 0.5, 'the frames do not change');
  assert.equal(litShare(a, {first: 0, end: 100}), 0, 'the bar above the band is lit');

  // Space reaches the show (handed on by the page): it pauses the clock, and again resumes it.
  await page.keyboard.press('Space');
  await sleep(300);
  const p0 = await musicMs(page);
  await sleep(1200);
  const p1 = await musicMs(page);
  await page.keyboard.press('Space');
  await sleep(1200);
  const p2 = await musicMs(page);
  console.log(`Space: clock ${p0} -> ${p1} ms while paused, ${p2} ms after Space again`);
  assert.ok(Math.abs(p1 - p0) < 100, 'Space did not pause the show');
  assert.ok(p2 - p1 > 500, 'Space again did not resume the show');

  await page.keyboard.press('Escape');
  await waitForState(page, 'ended', 20000);
  await sleep(300);
  await screenshot(page, shot('ended.png'));
  await page.getByRole('button', {name: 'Play Again'}).click();
  await waitForState(page, 'playing', 10000);
  await sleep(1500);
  const again = await musicMs(page);
  console.log(`Play Again: the clock at ${again} ms`);
  assert.ok(again < 3000, `Play Again did not start the show from the beginning (clock ${again} ms)`);
  await page.context().close();
});

test('Yes goes fullscreen; F1 leaves and enters it again; Escape ends the show and leaves it', async () => {
  const page = await openPage(browser);
  await page.goto(siteUrl + 'index.html');
  await waitForState(page, 'question');
  await page.getByRole('button', {name: 'Yes'}).click();
  await waitForState(page, 'playing', 10000);
  const isFullscreen = () => page.evaluate(() => (document.fullscreenElement || {}).id || null);
  await page.waitForFunction(() => !!document.fullscreenElement, null, {timeout: 10000});
  assert.equal(await isFullscreen(), 'stage', 'not the canvas\'s container in fullscreen');
  await page.keyboard.press('F1');
  await page.waitForFunction(() => !document.fullscreenElement, null, {timeout: 10000});
  await page.keyboard.press('F1');
  await page.waitForFunction(() => !!document.fullscreenElement, null, {timeout: 10000});
  await page.keyboard.press('Escape');
  await waitForState(page, 'ended', 20000);
  await page.waitForFunction(() => !document.fullscreenElement, null, {timeout: 10000});
  assert.ok(await page.getByRole('button', {name: 'Play Again'}).isVisible());
  await page.context().close();
});

test('?start=77000 begins at the particle cloud', async () => {
  const page = await openPage(browser);
  await page.goto(siteUrl + 'index.html?start=77000');
  await waitForState(page, 'question');
  await page.getByRole('button', {name: 'No'}).click();
  await page.waitForFunction(() => Number(document.documentElement.dataset.musicMs) > 77000, null,
                             {timeout: 60000});
  const ms = await musicMs(page);
  const picture = await screenshot(page, shot('start-77000.png'));
  console.log(`?start=77000: music clock at ${ms} ms, band lit ${(litShare(picture, band) * 100).toFixed(1)} %`);
  assert.ok(ms >= 77000 && ms < 89500, `the clock reads ${ms} ms, outside the particle cloud's 77000 to 89500`);
  assert.ok(litShare(picture, band) > 0.01, 'nothing drawn at 77 s');
  await page.context().close();
});

// A message on the page, never a blank one: the text must name what is wrong.
async function expectMessage(page, url, pattern) {
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  await page.goto(url);
  await waitForState(page, 'error', 120000);
  const text = await page.locator('#error').innerText();
  const visible = await page.locator('#error').isVisible();
  console.log(`${url.replace(siteUrl, '').replace(noDataUrl, 'no-data/')} -> ${JSON.stringify(text)}`);
  assert.ok(visible, 'the message is not visible');
  assert.match(text, pattern);
  return requests;
}

test('a missing data file names it', async () => {
  assert.ok(noDataUrl, 'ZUV_WEB_NODATA_URL is not set');
  const page = await openPage(browser);
  await expectMessage(page, noDataUrl + 'index.html', /demo\.data/);
  await screenshot(page, shot('no-data.png'));
  await page.context().close();
});

test('a browser without WebGL gets a message, and demo.js is never loaded', async () => {
  const noGl = await launch(['--disable-webgl', '--disable-webgl2']);
  try {
    const page = await openPage(noGl);
    const requests = await expectMessage(page, siteUrl + 'index.html', /needs WebGL 2/);
    await screenshot(page, shot('no-webgl.png'));
    assert.ok(!requests.some((u) => u.endsWith('/demo.js')), 'demo.js was loaded all the same');
  } finally {
    await noGl.close();
  }
});

test('a bad address parameter gets a message and never reaches the show', async () => {
  const cases = [
    ['start=abc', /start=abc.*whole number/],
    ['start=122300', /start=122300/],
    ['start=1e3', /start=1e3/],
    ['at=-5', /at=-5/],
    ['size=800x600;rm', /size=800x600;rm/],
    ['size=0x600', /size=0x600/],
    ['size=9000x600', /size=9000x600/],
    ['av-offset=20.5', /av-offset=20.5/],
    ['av-offset=--help', /av-offset=--help/],
    ['loop=maybe', /loop=maybe/],
    ['start=1&start=2', /start more than once/],
    ['t=12x', /t=12x/],
    ['t=5&start=5000', /both t and start/],
  ];
  const page = await openPage(browser);
  for (const [query, pattern] of cases) {
    const requests = await expectMessage(page, siteUrl + 'index.html?' + query, pattern);
    assert.ok(!requests.some((u) => u.endsWith('/demo.js')), `demo.js was loaded for ?${query}`);
    page.states.length = 0;
  }
  await page.context().close();
});

test('the address becomes the show\'s command line', async () => {
  const cases = [
    ['', ['--windowed']],
    ['start=77000&loop&mute&size=1920x1080&av-offset=40',
     ['--windowed', '--start', '77000', '--loop', '--mute', '--size', '1920x1080', '--av-offset', '40']],
    ['at=45500&size=800x600', ['--windowed', '--at', '45500', '--size', '800x600']],
    ['t=77', ['--windowed', '--start', '77000']],
    ['mute#t=12.5', ['--windowed', '--mute', '--start', '12500']],
    ['size=native&loop=0&av-offset=-40&utm_source=x', ['--windowed', '--size', 'native', '--av-offset', '-40']],
    ['reduce-flashing=1&mute', ['--windowed', '--reduce-flashing', '--mute']],
    ['reduce-flashing=0', ['--windowed']],
  ];
  const page = await openPage(browser);
  // Only the command line is looked at: demo.js is not loaded.
  await page.route('**/demo.js', (route) => route.fulfill({contentType: 'text/javascript', body: ''}));
  for (const [query, args] of cases) {
    await page.goto(siteUrl + 'index.html?' + query);
    assert.deepEqual(await page.evaluate(() => window.Module.arguments), args, `?${query}`);
  }
  await page.context().close();
});
