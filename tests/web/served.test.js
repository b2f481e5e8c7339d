// A served copy of the site plays (the release's web zip, unpacked and served by a plain static
// server): an ?at= frame is drawn, and after a click on No the show runs with its clock advancing.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const {siteUrl, launch, openPage, waitForState, screenshot, bandRows, litShare, sleep} = require('./support.js');

test('the served site draws a frame and plays', async () => {
  const browser = await launch();
  try {
    const page = await openPage(browser);
    await page.goto(`${siteUrl}index.html?at=60000&size=800x600`);
    await page.waitForFunction(() => canvas.dataset.drawn === '60000' ||
                                      document.documentElement.dataset.state === 'error',
                               null, {timeout: 300000, polling: 250});
    assert.equal(await page.evaluate(() => document.documentElement.dataset.state), 'still',
                 await page.locator('#error').innerText().catch(() => ''));
    const frame = await screenshot(page);
    console.log(`?at=60000: band lit ${(litShare(frame, bandRows(600)) * 100).toFixed(1)} %`);
    assert.ok(litShare(frame, bandRows(600)) > 0.02, 'the frame at 60 s is black');

    await page.goto(`${siteUrl}index.html`);
    await waitForState(page, 'question');
    await page.getByRole('button', {name: 'No'}).click();
    await page.waitForFunction(() => Number(document.documentElement.dataset.musicMs) > 500, null,
                               {timeout: 60000});
    const t0 = await page.evaluate(() => Number(document.documentElement.dataset.musicMs));
    await sleep(1500);
    const t1 = await page.evaluate(() => Number(document.documentElement.dataset.musicMs));
    console.log(`playing: music clock ${t0} -> ${t1} ms over 1.5 s`);
    assert.ok(t1 - t0 > 700, 'the music clock does not advance');
  } finally {
    await browser.close();
  }
});
