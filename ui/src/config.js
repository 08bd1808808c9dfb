// Values a release may change.

/* global __KLMR_SERVICE_DOMAIN__ */
// The game service's web domain: links to it (and its subdomains) get the page language. Set by the
// launcher's build from its primary origin.
export const SERVICE_DOMAIN = __KLMR_SERVICE_DOMAIN__;

// How often the page asks the launcher for its state.
export const POLL_MS = 1500;
