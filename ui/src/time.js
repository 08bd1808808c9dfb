// Times as the accounts tab shows them.

const MINUTE = 60;
const HOUR = 3600;
const DAY = 86400;

// "Lần cuối" of an account: `at` and `now` in Unix seconds.
export function relativeTime(at, now, locale) {
  if (!Number.isFinite(at) || at <= 0) return "chưa dùng";
  const ago = now - at;
  if (ago < MINUTE) return "vừa xong";
  if (ago < HOUR) return Math.floor(ago / MINUTE) + " phút trước";
  if (ago < DAY) return Math.floor(ago / HOUR) + " giờ trước";
  if (ago < 30 * DAY) return Math.floor(ago / DAY) + " ngày trước";
  return new Date(at * 1000).toLocaleDateString(locale);
}

// A share key's time as the service sent it: Unix seconds, milliseconds, or a date text.
export function shareTime(value, locale) {
  if (value === undefined || value === null || value === "" || value === 0) return "chưa dùng";
  let ms;
  if (typeof value === "number") ms = value < 1e12 ? value * 1000 : value;
  else if (typeof value === "string") ms = Date.parse(value);
  const date = new Date(ms);
  if (!Number.isFinite(ms) || Number.isNaN(date.getTime())) return String(value);
  return date.toLocaleString(locale, { dateStyle: "short", timeStyle: "short" });
}
