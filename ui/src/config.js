// Values a release may change.

// The game service's web domain: links to it (and its subdomains) get the page language.
export const SERVICE_DOMAIN = "kalmiro.example.com";

// How often the page asks the launcher for its state.
export const POLL_MS = 1500;
