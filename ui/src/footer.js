export function versionText(state) {
  const v = state?.version;
  return typeof v === "string" && v.trim() !== "" ? "Launcher v" + v.trim() : "Launcher";
}

// The footer's message, as parts the page translates one by one.
export function footMessage(state, saveError) {
  if (saveError) return ["Không lưu được cài đặt", ": ", saveError];
  if (state?.updating === "downloading") return ["Đang tải bản launcher mới…"];
  if (state?.updating === "ready") return ["Đã tải bản mới, sẽ dùng ở lần mở launcher tiếp theo"];
  return [];
}
