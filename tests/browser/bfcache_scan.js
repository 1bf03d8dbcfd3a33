// A page scanning with Base64 is left by a link while its scan runs (the
// browser may keep it, socket open and unread, in its back/forward cache);
// a second page must then connect and scan. Prints how long that took.
// Usage: node bfcache_scan.js <pages base URL> <scanhost port>
'use strict';

const { runScenario } = require('./lib/launch');

const [base, port] = process.argv.slice(2);

async function waitFor(page, condition, timeoutMs) {
  try {
    await page.waitForFunction(condition, { timeout: timeoutMs, polling: 100 });
  } catch (err) {
    const state = await page.evaluate(() => JSON.stringify(window.scan));
    throw new Error(`${err.message}; page state: ${state}`);
  }
}

runScenario(async (browser) => {
  const page = await browser.newPage();
  await page.goto(`${base}/scan.html?port=${port}`);
  await waitFor(page, () => window.scan.pages >= 2, 30000);
  await Promise.all([page.waitForNavigation(), page.click('#leave')]);

  const second = await browser.newPage();
  const started = Date.now();
  await second.goto(`${base}/scan.html?port=${port}`);
  await waitFor(second, () => window.scan.pages >= 2, 60000);
  const result = await second.evaluate(() => window.scan);
  result.secondsToScan = (Date.now() - started) / 1000;
  // Back to the first page: its connection must have been closed meanwhile.
  await page.goBack();
  result.firstPage = await page.evaluate(() => window.scan);
  return result;
});
