import { defineConfig } from "vite";

// The launcher embeds dist/ and serves it from memory at "/", so the build is kept
// to index.html plus one script and one stylesheet.
export default defineConfig({
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    cssCodeSplit: false,
    // WebView2 is Chromium and understands modulepreload natively.
    modulePreload: { polyfill: false },
  },
  test: {
    include: ["src/**/*.test.js"],
    environment: "node",
  },
});
