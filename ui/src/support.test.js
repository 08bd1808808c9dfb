// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { createSupport, supportNote } from "./support.js";
import { t, setLanguage } from "./i18n.js";

describe("supportNote", () => {
  it.each([
    ["written", { ok: true, path: "/data/support-1.txt" }, "Đã lưu vào /data/support-1.txt", false],
    ["the launcher's own error", { ok: false, error: "Không lưu được file hỗ trợ: disk full" }, "Không lưu được file hỗ trợ: disk full", true],
    ["ok without a path", { ok: true }, "Không lưu được file hỗ trợ", true],
    ["a path that is no text", { ok: true, path: 7 }, "Không lưu được file hỗ trợ", true],
    ["an empty error", { ok: false, error: "" }, "Không lưu được file hỗ trợ", true],
    ["no reply", null, "Không lưu được file hỗ trợ", true],
  ])("%s", (_, reply, text, error) => {
    expect(supportNote(reply)).toEqual({ text, error });
  });

  it("reads in English", () => {
    setLanguage("en");
    try {
      expect(t(supportNote({ ok: true, path: "C:\\K\\support-1.txt" }).text)).toBe("Saved to C:\\K\\support-1.txt");
      expect(t(supportNote(null).text)).toBe("Could not save the support file");
      expect(t("Lưu file hỗ trợ")).toBe("Save support file");
    } finally {
      setLanguage("vi");
    }
  });
});

describe("the support button", () => {
  beforeEach(() => {
    document.body.innerHTML = '<button id="support-save"></button><p id="support-note"></p>';
  });

  it("posts once while a save runs and shows where the file went", async () => {
    let release;
    const post = vi.fn(() => new Promise((r) => (release = r)));
    createSupport({ api: { post } });
    const button = document.getElementById("support-save");
    const note = document.getElementById("support-note");

    button.click();
    button.click();
    expect(post).toHaveBeenCalledTimes(1);
    expect(post).toHaveBeenCalledWith("/api/support", {});
    expect(button.disabled).toBe(true);
    expect(note.textContent).toBe("Đang lưu…");

    release({ ok: true, path: "/data/support-2.txt" });
    await vi.waitFor(() => expect(button.disabled).toBe(false));
    expect(note.textContent).toBe("Đã lưu vào /data/support-2.txt");
    expect(note.classList.contains("is-error")).toBe(false);
  });

  it("marks a failure as an error and clears the mark on the next try", async () => {
    const post = vi.fn().mockResolvedValueOnce({ ok: false, error: "Launcher không phản hồi" });
    post.mockResolvedValueOnce({ ok: true, path: "/data/support-3.txt" });
    createSupport({ api: { post } });
    const button = document.getElementById("support-save");
    const note = document.getElementById("support-note");

    button.click();
    await vi.waitFor(() => expect(note.textContent).toBe("Launcher không phản hồi"));
    expect(note.classList.contains("is-error")).toBe(true);
    await vi.waitFor(() => expect(button.disabled).toBe(false));
    button.click();
    await vi.waitFor(() => expect(note.textContent).toBe("Đã lưu vào /data/support-3.txt"));
    expect(note.classList.contains("is-error")).toBe(false);
  });
});
