export function versionText(state) {
  const v = state?.version;
  return typeof v === "string" && v.trim() !== "" ? "Launcher v" + v.trim() : "Launcher";
}
