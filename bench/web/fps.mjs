// Frames per second of the page in each engine against the native build at
// the same size and with the same program, in one run: the native figure
// from frame_bench (median time of a whole frame, drawn and read back), the
// page's from the frames it draws while paused at the same position, once at
// the size and, at the full size, once with scale=auto. A smaller size is the
// page's scale= (the scene drawn at that size and scaled up to 1280x720).
//
//   [INTRO_FPS_ENGINES="chromium firefox webkit"] [INTRO_FPS_SIZE=640x360]
//   node bench/web/fps.mjs [SECONDS_EACH]   (after tools/web-test.sh has built
//                                            the page, the native build and npm's
//                                            package; INTRO_DIST, INTRO_BUILD as there)
import {execFileSync} from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const {serve, launch, open, until, end_all} = await import(path.join(root, "tests/web/harness.mjs"));
const dist = path.resolve(process.env.INTRO_DIST || path.join(root, "dist/web"));
const build = path.resolve(process.env.INTRO_BUILD || path.join(root, "build-test"));
const seconds_each = Number(process.argv[2] || 8);
const positions = [441000, 1323000, 2866500, 4410000, 6615000];
const engines = (process.env.INTRO_FPS_ENGINES || "chromium").split(/[ ,]+/).filter(Boolean);
const size = process.env.INTRO_FPS_SIZE || "1280x720";
const width = Number(size.split("x")[0]);
const full = width === 1280;
const scaled = full ? "" : `&scale=${width / 1280}`;

// The native frame times, median per position; taken before and after the
// page's, since a shared machine's load drifts over the minutes between.
function native_ms() {
  const text = execFileSync(path.join(build, "bench/frame/frame_bench"), ["--frames", "7", "--size", size],
                            {encoding: "utf8"});
  const ms = new Map();
  for (const m of text.matchAll(/position\s+(\d+).*?([0-9.]+) ms\/frame/g))
    ms.set(Number(m[1]), Number(m[2]));
  return ms;
}
const native_before = native_ms();

const work = fs.mkdtempSync(path.join(os.tmpdir(), "intro-fps-"));
execFileSync(path.join(build, "tools/soundtrack/make_soundtrack"), [path.join(work, "stand-in.mp3")]);
fs.renameSync(path.join(work, "stand-in.mp3"), path.join(work, "Kalvatorppa_05.mp3"));
fs.writeFileSync(path.join(work, "songs.json"), '["Kalvatorppa_05.mp3"]');
const site = await serve([work, dist]);
let browser;

const frames_pass = (page, n) =>
  page.evaluate((count) => new Promise((resolve) => {
    const step = () => (--count <= 0 ? resolve() : requestAnimationFrame(step));
    requestAnimationFrame(step);
  }), n);

// Frames the page draws in a span of its own clock, paused at position.
async function page_fps(position, query) {
  const page = await open(browser, `${site.url}?start=${position / 44100}${query}`);
  await until("Click to start", () => page.$eval("#message", (e) => e.textContent === "Click to start"));
  await page.click("#overlay");
  await until("playing", () => page.evaluate(() => document.documentElement.dataset.state === "playing"));
  await until("the first frame", () => page.evaluate(() => introTimes.firstFrame !== undefined));
  const times = await page.evaluate(() => introTimes);
  await page.keyboard.down("F5");
  await frames_pass(page, 2);
  await page.keyboard.up("F5");
  await until("the pause", async () => (await page.title()).includes("paused"));
  // scale=auto settles first.
  await new Promise((r) => setTimeout(r, query ? 6000 : 1000));
  const result = await page.evaluate((seconds, times) => new Promise((resolve) => {
    let frames = 0;
    const start = performance.now();
    const step = (now) => {
      ++frames;
      if (now - start < seconds * 1000)
        requestAnimationFrame(step);
      else
        resolve({fps: (frames - 1) / ((now - start) / 1000), title: document.title, times});
    };
    requestAnimationFrame((now) => {
      frames = 0;
      requestAnimationFrame(step);
    });
  }), seconds_each, times);
  await page.close();
  return result;
}

const song_mb = fs.statSync(path.join(work, "Kalvatorppa_05.mp3")).size / 1e6;
console.log(`load average before: ${fs.readFileSync("/proc/loadavg", "utf8").trim()}`);
const pages = new Map();
for (const engine of engines) {
  browser = await launch(engine);
  const runs = [];
  for (const position of positions)
    runs.push({position, at_size: await page_fps(position, scaled), auto: full ? await page_fps(position, "&scale=auto") : null});
  const first = await page_fps(positions[0], scaled);
  pages.set(engine, {runs, first});
  await browser.close();
}
const native_after = native_ms();
console.log(`${size}: the page's frames (scale=${width / 1280}) against frame_bench --size ${size}`);
for (const [engine, {runs, first}] of pages) {
  console.log(`${engine}: position         native fps (before, after)   page fps   ratio` +
              (full ? "   page fps with scale=auto (title)" : ""));
  for (const {position, at_size, auto} of runs) {
    const before = 1000 / native_before.get(position), after = 1000 / native_after.get(position);
    const native = (before + after) / 2;
    console.log(`${engine}: ${String(position).padStart(8)} (${(position / 44100).toFixed(0).padStart(3)} s)` +
                `  ${native.toFixed(2).padStart(6)} (${before.toFixed(2)}, ${after.toFixed(2)})` +
                `  ${at_size.fps.toFixed(2).padStart(9)}  ${(at_size.fps / native).toFixed(2).padStart(6)}` +
                (auto ? `   ${auto.fps.toFixed(2)} (${auto.title})` : ""));
  }
  console.log(`${engine}: click to decoded song (${song_mb.toFixed(1)} MB MP3): ${first.times.decoded.toFixed(0)} ms; ` +
              `click to first frame: ${first.times.firstFrame.toFixed(0)} ms`);
}
console.log(`load average after: ${fs.readFileSync("/proc/loadavg", "utf8").trim()}`);
site.close();
fs.rmSync(work, {recursive: true, force: true});
end_all();
