// The web app opened from an origin the service does not allow: the SDK must
// say that the handshake was refused (not that the service is missing).
// Usage: node app_refused.js <app URL>
'use strict';

const { runScenario } = require('./lib/launch');

const [appUrl] = process.argv.slice(2);

runScenario(async (browser) => {
  const page = await browser.newPage();
  await page.goto(appUrl);
  await page.waitForFunction(() => window.scanApp && window.scanApp.status !== 'connecting', {
    timeout: 30000,
    polling: 100,
  });
  return page.evaluate(() => ({ status: window.scanApp.status, text: document.querySelector('#status').textContent }));
});
