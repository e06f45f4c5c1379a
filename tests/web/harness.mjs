// What the page's tests share: a static server on 127.0.0.1, the browser
// engines (Debian's chromium headless with WebGL2 on the machine's GL;
// Debian's firefox-esr over WebDriver BiDi and WebKitGTK's MiniBrowser over
// its WebDriver (webdriver.mjs), both on a private Xvfb, where they have
// WebGL), a private PulseAudio server with a null sink to play into, and
// waits with deadlines.
import http from "node:http";
import {spawn, spawnSync} from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import os from "node:os";
import puppeteer from "puppeteer-core";
import {launch_webkit} from "./webdriver.mjs";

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

// Processes the harness started, ended when the tests are done.
const started = [];

function end_started(child) {
  if (child.exitCode === null && child.signalCode === null)
    child.kill("SIGTERM");
}
process.on("exit", () => started.forEach(end_started));

// Ends what the harness started (the X server, the sound server, a recorder).
export function end_all() {
  started.forEach(end_started);
}

// An X server of its own for a browser that draws WebGL only on a display.
// Resolves to its DISPLAY.
let display = null;
function xvfb() {
  if (!display) {
    display = new Promise((resolve, reject) => {
      const child = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                          {stdio: ["ignore", "ignore", "pipe", "pipe"]});
      started.push(child);
      let told = "", said = "";
      child.stderr.on("data", (d) => (said += d));
      child.stdio[3].on("data", (d) => {
        told += d;
        if (told.includes("\n"))
          resolve(":" + told.trim());
      });
      child.on("exit", () => reject(new Error("Xvfb ended before it gave a display:\n" + said)));
    });
  }
  return display;
}

// A private PulseAudio server with one null sink at 44100 Hz, which nothing
// outside the tests hears; its monitor records what was played. Resolves to
// {server, monitor, close}. Run as root it warns but works; -n and -F
// /dev/null keep out every default module.
export async function pulse_server() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "intro-pulse-"));
  const socket = path.join(dir, "native");
  const env = {...process.env, XDG_RUNTIME_DIR: dir, HOME: dir, PULSE_RUNTIME_PATH: path.join(dir, "pulse"),
               XDG_CONFIG_HOME: dir};
  const child = spawn("pulseaudio", [
    "-n", "-F", "/dev/null", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--system=false",
    "--disallow-module-loading=false",
    "--load=module-null-sink sink_name=intro_sink rate=44100 format=s16le channels=2 norewinds=1",
    `--load=module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
  ], {env, stdio: "ignore"});
  started.push(child);
  const server = "unix:" + socket;
  await until("pulseaudio to answer", () =>
    spawnSync("pactl", ["info"], {env: {...process.env, PULSE_SERVER: server, HOME: dir}, timeout: 5000}).status === 0,
    15);
  return {
    server, monitor: "intro_sink.monitor", home: dir,
    close: () => {
      end_started(child);
      fs.rmSync(dir, {recursive: true, force: true});
    },
  };
}

// The engines the tests run in.
export const engines = ["chromium", "firefox", "webkit"];

// engine in a fresh profile; sound goes to the PulseAudio server named by
// sound (a "unix:" path), or, where sound names none that answers, nowhere.
export async function launch(engine = "chromium", sound = "") {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `intro-${engine}-`));
  const env = {...process.env};
  if (sound)
    env.PULSE_SERVER = sound;
  let browser;
  if (engine === "webkit") {
    env.DISPLAY = await xvfb();
    browser = await launch_webkit(env, started);
  } else if (engine === "firefox") {
    env.DISPLAY = await xvfb();
    browser = await puppeteer.launch({
      browser: "firefox",
      executablePath: process.env.FIREFOX || "/usr/bin/firefox-esr",
      headless: false,
      userDataDir: profile,
      // The page's calls have deadlines of their own (within()); this one
      // bounds the browser's own.
      protocolTimeout: 60000,
      env,
      extraPrefsFirefox: {
        // The click is a visitor's gesture; no prompt may stand in the way.
        "media.autoplay.default": 0,
        "media.autoplay.blocking_policy": 0,
        "browser.shell.checkDefaultBrowser": false,
      },
    });
  } else {
    browser = await puppeteer.launch({
      executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
      headless: true,
      userDataDir: profile,
      protocolTimeout: 600000,
      env,
      args: [
        "--no-sandbox", "--no-first-run", "--disable-background-networking", "--disable-component-update",
        "--disable-sync", "--disable-quic", "--use-gl=angle", "--use-angle=gl-egl", "--ignore-gpu-blocklist",
        "--autoplay-policy=no-user-gesture-required",
      ],
    });
  }
  browser.engine = engine;
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

// How long one call into a page may take: a call that hangs (an engine that
// never answers) fails its test with the call's name, not at the protocol's
// own timeout minutes later. The longest calls wait a few animation frames.
export const call_seconds = 30;

// promise, or an error naming what when it has not settled within seconds.
export function within(promise, seconds, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not answer within ${seconds} s`)), seconds * 1000);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// The page's calls the tests make, each under the call deadline.
function with_deadlines(page, engine) {
  for (const name of ["evaluate", "$eval", "$", "title", "click", "screenshot", "goto", "close"]) {
    const call = page[name].bind(page);
    page[name] = (...args) => within(call(...args), call_seconds, `${engine}: page.${name}`);
  }
  for (const name of ["down", "up"]) {
    const call = page.keyboard[name].bind(page.keyboard);
    page.keyboard[name] = (...args) => within(call(...args), call_seconds, `${engine}: keyboard.${name}`);
  }
  return page;
}

// A page at 1280x720 whose console errors and page errors are collected.
export async function open(browser, url) {
  const page = with_deadlines(await browser.newPage(), browser.engine);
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
