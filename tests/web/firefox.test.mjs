// The page's tests in Debian's firefox-esr over WebDriver BiDi, on a private Xvfb.
import {page_tests} from "./page_tests.mjs";

page_tests("firefox");
