// The page's tests in Debian's chromium, headless.
import {page_tests} from "./page_tests.mjs";

page_tests("chromium");
