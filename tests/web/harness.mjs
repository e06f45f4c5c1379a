// What the page's tests share: a static server on 127.0.0.1, Debian's
// chromium headless with WebGL2 on the machine's GL, and waits with deadlines.
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import os from "node:os";
import puppeteer from "puppeteer-core";

const types = {
  ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
  ".mp3": "audio/mpeg", ".ttf": "font/ttf", ".txt": "text/plain",
};

// Serves the files of dirs (the first that has the name wins) on an
// ephemeral port of 127.0.0.1. Resolves to {url, close}.
export function serve(dirs) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname).replace(/^\/+/, "") || "index.html";
    if (name.includes("..")) {
      response.writeHead(403).end();
      return;
    }
    for (const dir of dirs) {
      const file = path.join(dir, name);
      if (fs.existsSync(file) && fs.statSync(file).isFile()) {
        response.writeHead(200, {"Content-Type": types[path.extname(file)] || "application/octet-stream"});
        fs.createReadStream(file).pipe(response);
        return;
      }
    }
    response.writeHead(404).end();
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close()});
    });
  });
}

export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "intro-chromium-"));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    userDataDir: profile,
    protocolTimeout: 600000,
    args: [
      "--no-sandbox", "--no-first-run", "--disable-background-networking", "--disable-component-update",
      "--disable-sync", "--disable-quic", "--use-gl=angle", "--use-angle=gl-egl", "--ignore-gpu-blocklist",
      "--autoplay-policy=no-user-gesture-required",
    ],
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

// A page at 1280x720 whose console errors and page errors are collected.
export async function open(browser, url) {
  const page = await browser.newPage();
  await page.setViewport({width: 1280, height: 720, deviceScaleFactor: 1});
  page.errors = [];
  page.log = [];
  page.on("console", (message) => {
    page.log.push(message.type() + ": " + message.text());
    if (message.type() === "error")
      page.errors.push(message.text());
  });
  page.on("pageerror", (error) => page.errors.push(String(error)));
  await page.goto(url);
  return page;
}

// Polls check() until it gives a truthy value or the deadline passes.
export async function until(what, check, seconds = 120) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await check();
    if (value)
      return value;
    if (Date.now() > end)
      throw new Error(`waited ${seconds} s for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// The canvas's pixels as PNG bytes.
export async function canvas_png(page) {
  const url = await page.evaluate(() => document.getElementById("canvas").toDataURL("image/png"));
  return Buffer.from(url.slice(url.indexOf(",") + 1), "base64");
}
