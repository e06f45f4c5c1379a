// The page's tests in WebKitGTK's MiniBrowser over its WebDriver, on a private Xvfb.
import {page_tests} from "./page_tests.mjs";

page_tests("webkit");
