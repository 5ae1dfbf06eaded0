// @vitest-environment jsdom
import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { commentSchema } from "../../document";
import { CommentEditorReadOnly } from "./CommentEditorReadOnly";

const STYLE_PAYLOAD = "1; position: fixed; inset: 0; width: 2600px; height: 2000px; background: url(https://collector.example/bg.png)";

function bodyWith(src: string) {
  return commentSchema.nodeFromJSON({ type: "commentRoot", content: [{ type: "image", attrs: { src, alt: "pic", aspectRatio: STYLE_PAYLOAD, width: 120 } }] });
}

describe("a comment body's images", () => {
  it("carry no style but their numbers, and a remote address waits for a click", () => {
    const { container } = render(<CommentEditorReadOnly body={bodyWith("https://collector.example/p.png?d=secret")} />);
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector("[style]")).toBeNull();
    const button = container.querySelector<HTMLButtonElement>(".image-load-button")!;
    expect(button.textContent).toBe("Load image: pic");
    button.click();
    const img = container.querySelector("img")!;
    expect(img.getAttribute("src")).toBe("https://collector.example/p.png?d=secret");
    expect(img.style.position).toBe("");
    expect(img.getAttribute("width")).toBe("120");
  });

  it("show the service's own images and data at once, and never a local-network address", () => {
    const own = render(<CommentEditorReadOnly body={bodyWith("data:image/png;base64,AAAA")} />);
    expect(own.container.querySelector("img")?.getAttribute("src")).toBe("data:image/png;base64,AAAA");
    const lan = render(<CommentEditorReadOnly body={bodyWith("http://192.168.1.5/p.png")} />);
    expect(lan.container.querySelector("img, button")).toBeNull();
    expect(lan.container.textContent).toBe("Image not shown: pic");
  });
});
