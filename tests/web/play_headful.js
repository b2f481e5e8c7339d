// Plays the show in a headful Chromium window on the X display of DISPLAY (the sync and dropout
// tests' Xvfb), its sound through PULSE_SERVER: sizes the window so that the page is 800x600 CSS
// pixels and prints "page at X,Y" (its place on the screen), opens ADDRESS, answers the question
// with a real click on No, prints "playing" once the music has started and
// keeps playing until stdin closes or SECONDS have passed. With --busy MS the page runs a busy task
// of MS milliseconds every second from the start (a page that keeps its main thread busy). At the
// end it prints the show's own lines (the frame statistics, the delays it learned).
//
//   node play_headful.js ADDRESS SECONDS [--busy MS]
'use strict';
const {chromium} = require('playwright-core');

const [address, secondsText, ...rest] = process.argv.slice(2);
const busyMs = rest[0] === '--busy' ? Number(rest[1]) : 0;

(async () => {
  const browser = await chromium.launch({
    executablePath: process.env.ZUV_CHROMIUM || '/usr/bin/chromium',
    headless: false,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--disable-quic', '--no-first-run',
           '--window-position=0,0', '--window-size=800,700', '--disable-infobars',
           '--disable-features=MediaSessionService'],
  });
  const context = await browser.newContext({viewport: null});
  const page = await context.newPage();
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  page.on('pageerror', (e) => lines.push('pageerror: ' + e.message));
  // The window sized so that the page inside it is 800x600 (without a window manager the browser's
  // fullscreen does not take the screen).
  const cdp = await context.newCDPSession(page);
  const {windowId} = await cdp.send('Browser.getWindowForTarget');
  const frame = () => page.evaluate(() => ({ow: outerWidth, oh: outerHeight, iw: innerWidth, ih: innerHeight,
                                            x: screenX, y: screenY}));
  let d = await frame();
  await cdp.send('Browser.setWindowBounds', {windowId, bounds: {left: 0, top: 0, width: 800 + d.ow - d.iw,
                                                                height: 600 + d.oh - d.ih}});
  await new Promise((r) => setTimeout(r, 300));
  d = await frame();
  if (d.iw !== 800 || d.ih !== 600) throw new Error(`the page is ${d.iw}x${d.ih}, not 800x600`);
  console.log(`page at ${d.x + d.ow - d.iw},${d.y + d.oh - d.ih}`);
  await page.goto(address);
  await page.waitForFunction(() => document.documentElement.dataset.state === 'question', null, {timeout: 120000});
  await page.getByRole('button', {name: 'No'}).click();
  await page.waitForFunction(() => document.documentElement.dataset.started === '1', null, {timeout: 30000});
  if (busyMs > 0) {
    await page.evaluate((ms) => {
      setInterval(() => {
        const until = performance.now() + ms;
        while (performance.now() < until) { /* busy */ }
      }, 1000);
    }, busyMs);
  }
  console.log('playing');
  await Promise.race([
    new Promise((r) => setTimeout(r, Number(secondsText) * 1000)),
    new Promise((r) => { process.stdin.on('end', r); process.stdin.on('close', r); process.stdin.resume(); }),
  ]);
  const report = await page.evaluate(() => {
    const f = window.Module && window.Module.zuvFrames;
    return f ? {delays: f.delays, intervals: f.intervals} : null;
  }).catch(() => null);
  if (report) console.log('screen delays ' + report.delays.map((d) => d.toFixed(1)).join(' ') +
                          ' | intervals ' + report.intervals.map((d) => d.toFixed(1)).join(' '));
  for (const l of lines) if (/^demo: |pageerror|show\.js/.test(l)) console.log(l);
  await browser.close();
})().catch((e) => { console.error('play_headful: ' + (e && e.stack || e)); process.exit(1); });
