import { defineConfig } from "vite";

// The launcher embeds dist/ and serves it from memory at "/": index.html, one
// script and one stylesheet, the images and the font files.
export default defineConfig({
  base: "./",
  // The service's web domain is a build setting of the launcher (the host of its primary origin),
  // handed over by the build; a page built on its own knows none and leaves every link as it is.
  define: { __KLMR_SERVICE_DOMAIN__: JSON.stringify(process.env.KLMR_SERVICE_DOMAIN ?? "") },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    cssCodeSplit: false,
    // Every asset stays a file of its own; nothing is inlined as a data address.
    assetsInlineLimit: 0,
    // WebView2 is Chromium and understands modulepreload natively.
    modulePreload: { polyfill: false },
  },
  test: {
    include: ["src/**/*.test.js"],
    environment: "node",
    env: { TZ: "UTC" },
  },
});
