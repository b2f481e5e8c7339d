// Frames of the web build against the show's reference frames: at each instant the page draws one frame
// (?at=MS&size=800x600 in an 800x600 window) and the band between the letterbox bars is compared
// with the show's reference frame (tests/reference/frame_MS.png, which the Linux build draws
// exactly; ZUV_WEB_REFERENCE names another folder).
// SwiftShader in Chromium and Mesa's llvmpipe rasterise and filter a little differently, so the
// pictures are close, not equal: every figure is printed, and the limits below sit under the
// lowest measured (see the README's web section for the measured figures).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {siteUrl, launch, openPage, screenshot, readPng, bandRows, psnr, ssim, litShare} = require('./support.js');

// The instants of the show's reference frames (tests/reference/instants.txt): one or two in every
// scene window and one in every card window of scenes/timeline.cpp.
const Instants = fs.readFileSync(path.join(__dirname, '..', 'reference', 'instants.txt'), 'utf8')
  .split('\n').map((line) => line.replace(/#.*/, '').trim()).filter((line) => line)
  .map((line) => { const [ms, ...what] = line.split(/\s+/); return [Number(ms), what.join(' ')]; });
const MinPsnrDb = Number(process.env.ZUV_WEB_MIN_PSNR || 30);
const MinSsim = Number(process.env.ZUV_WEB_MIN_SSIM || 0.95);

const reference = process.env.ZUV_WEB_REFERENCE || path.join(__dirname, '..', 'reference');
const shots = process.env.ZUV_WEB_SHOTS || null;
const band = bandRows(600);

test('frames of the web build match the Linux build\'s in the band', async () => {
  assert.ok(reference, 'ZUV_WEB_REFERENCE is not set');
  const browser = await launch();
  const rows = [];
  try {
    for (const [ms, what] of Instants) {
      const page = await openPage(browser, 800, 600);
      const start = Date.now();
      await page.goto(`${siteUrl}index.html?at=${ms}&size=800x600`);
      await page.waitForFunction((want) => canvas.dataset.drawn === want ||
                                            document.documentElement.dataset.state === 'error',
                                 String(ms), {timeout: 300000, polling: 250});
      const state = await page.evaluate(() => document.documentElement.dataset.state);
      assert.notEqual(state, 'error', `${ms} ms: ${await page.locator('#error').innerText()}`);
      const seconds = (Date.now() - start) / 1000;
      const web = await screenshot(page, shots ? path.join(shots, `web_${ms}.png`) : null);
      const linux = readPng(path.join(reference, `frame_${ms}.png`));
      assert.equal(web.width, linux.width, 'widths differ');
      assert.equal(web.height, linux.height, 'heights differ');
      const row = {ms, what, psnr: psnr(web, linux, band), ssim: ssim(web, linux, band),
                   lit: litShare(linux, band), seconds};
      rows.push(row);
      console.log(`${String(ms).padStart(6)} ms  ${what.padEnd(26)} PSNR ${row.psnr.toFixed(2)} dB  ` +
                  `SSIM ${row.ssim.toFixed(4)}  (reference lit ${(row.lit * 100).toFixed(1)} %, ` +
                  `page to frame ${seconds.toFixed(1)} s)`);
      await page.context().close();
    }
  } finally {
    await browser.close();
  }
  const worst = (k) => Math.min(...rows.map((r) => r[k]));
  console.log(`lowest: PSNR ${worst('psnr').toFixed(2)} dB (limit ${MinPsnrDb}), SSIM ${worst('ssim').toFixed(4)} ` +
              `(limit ${MinSsim})`);
  for (const r of rows) {
    assert.ok(r.psnr >= MinPsnrDb, `${r.ms} ms (${r.what}): PSNR ${r.psnr.toFixed(2)} dB under ${MinPsnrDb}`);
    assert.ok(r.ssim >= MinSsim, `${r.ms} ms (${r.what}): SSIM ${r.ssim.toFixed(4)} under ${MinSsim}`);
  }
});
