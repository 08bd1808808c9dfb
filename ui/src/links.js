import { SERVICE_DOMAIN } from "./config.js";

// The address a link opens: pages of the service's own domain get the page language.
export function linkURL(url, { lang, discord = false, domain = SERVICE_DOMAIN } = {}) {
  if (typeof url !== "string" || url === "" || discord) return url;
  let u;
  try {
    u = new URL(url);
  } catch {
    return url;
  }
  const host = u.hostname.toLowerCase();
  const d = domain.toLowerCase();
  if (u.protocol !== "https:" || u.username !== "" || u.password !== "") return url;
  if (host !== d && !host.endsWith("." + d)) return url;
  u.searchParams.set("lang", lang);
  return u.toString();
}
