import { expect, test } from "vitest";
import { linkURL } from "./links.js";

const D = "kalmiro.example.com";

test.each([
  // the service's pages get the page language, replacing one already there
  [`https://${D}/register.html`, {}, `https://${D}/register.html?lang=en`],
  [`https://${D}/s/home/thu-vien.html#tan-thu`, {}, `https://${D}/s/home/thu-vien.html?lang=en#tan-thu`],
  [`https://${D}/a?x=1&lang=vi`, {}, `https://${D}/a?x=1&lang=en`],
  [`https://shop.${D}/`, {}, `https://shop.${D}/?lang=en`],
  [`https://${D.toUpperCase()}/`, {}, `https://${D}/?lang=en`],
  // anything else is left exactly as it is
  [`http://${D}/register.html`, {}, `http://${D}/register.html`],
  [`https://user:pw@${D}/`, {}, `https://user:pw@${D}/`],
  [`https://evil${D}/`, {}, `https://evil${D}/`],
  [`https://${D}.evil.test/`, {}, `https://${D}.evil.test/`],
  ["https://community.example.org/kalmiro", {}, "https://community.example.org/kalmiro"],
  [`https://${D}/invite`, { discord: true }, `https://${D}/invite`],
  ["not a url", {}, "not a url"],
  ["", {}, ""],
  [undefined, {}, undefined],
])("%s %j", (url, more, want) => {
  expect(linkURL(url, { lang: "en", domain: D, ...more })).toBe(want);
});

test("the domain is a setting; without one no link is changed", () => {
  expect(linkURL("https://play.other.test/x", { lang: "vi", domain: "other.test" })).toBe("https://play.other.test/x?lang=vi");
  expect(linkURL("https://play.other.test/x", { lang: "vi", domain: "" })).toBe("https://play.other.test/x");
});
