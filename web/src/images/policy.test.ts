import { describe, expect, it } from "vitest";
import { avatarSource, imageDecision, isPrivateHost, serviceImageOrigins } from "./policy";

const SERVICE = ["http://127.0.0.1:8787", "https://images.tessel.example"];

describe("image loading rule", () => {
  it.each([
    // address, collaborator, agent
    ["https://cdn.example.com/a.png", "load", "ask"],
    ["https://cdn.example.com/a.png?d=salary", "load", "ask"],
    ["http://cdn.example.com/a.png", "block", "block"],
    ["https://127.0.0.1/a.png", "block", "block"],
    ["https://127.1/a.png", "block", "block"],
    ["https://2130706433/a.png", "block", "block"],
    ["https://0x7f000001/a.png", "block", "block"],
    ["https://localhost/a.png", "block", "block"],
    ["https://printer.local/a.png", "block", "block"],
    ["https://intranet/a.png", "block", "block"],
    ["https://10.1.2.3/a.png", "block", "block"],
    ["https://172.20.0.1/a.png", "block", "block"],
    ["https://192.168.1.10/a.png", "block", "block"],
    ["https://169.254.169.254/latest/meta-data", "block", "block"],
    ["https://100.64.0.1/a.png", "block", "block"],
    ["https://[::1]/a.png", "block", "block"],
    ["https://[fe80::1]/a.png", "block", "block"],
    ["https://[fd12:3456::1]/a.png", "block", "block"],
    ["https://[::ffff:127.0.0.1]/a.png", "block", "block"],
    ["https://[::ffff:8.8.8.8]/a.png", "load", "ask"],
    ["https://[2606:4700::1111]/a.png", "load", "ask"],
    ["https://8.8.8.8/a.png", "load", "ask"],
    ["https://user:pw@cdn.example.com/a.png", "block", "block"],
    ["http://127.0.0.1:8787/images/doc1/k", "load", "load"],
    ["https://images.tessel.example/images/doc1/k", "load", "load"],
    ["http://127.0.0.1:8788/images/doc1/k", "block", "block"],
    ["data:image/png;base64,AAAA", "load", "load"],
    ["data:text/html,<script>x</script>", "block", "block"],
    ["local://doc1/img1", "load", "load"],
    ["local://other/img1", "load", "ask"],
    ["app://localhost/images/x.png", "load", "load"],
    ["/images/blank.png", "load", "load"],
    ["//evil.example/x.png", "block", "block"],
    ["app://other/x.png", "block", "block"],
    ["file:///etc/passwd", "block", "block"],
    ["javascript:alert(1)", "block", "block"],
    ["", "block", "block"],
  ])("%s", (src, collaborator, agent) => {
    const context = { documentId: "doc1", serviceOrigins: SERVICE, pageOrigin: "app://localhost" };
    expect(imageDecision(src, { writer: "collaborator", ...context })).toBe(collaborator);
    expect(imageDecision(src, { writer: "agent", ...context })).toBe(agent);
  });

  it("judges host names and literals", () => {
    expect(["example.com", "8.8.4.4", "172.32.0.1", "2001:db8::1"].map(isPrivateHost)).toEqual([false, false, false, false]);
    expect(["LOCALHOST.", "app.localhost", "0.0.0.0", "[::]", "224.0.0.1", "[64:ff9b::a00:1]"].map(isPrivateHost)).toEqual([
      true,
      true,
      true,
      true,
      true,
      true,
    ]);
  });

  it("takes the service's origins from its base URL and public image host", () => {
    expect(serviceImageOrigins("http://127.0.0.1:8787/", "img.example")).toEqual(["http://127.0.0.1:8787", "https://img.example"]);
    expect(serviceImageOrigins("http://127.0.0.1:8787", undefined)).toEqual(["http://127.0.0.1:8787", "https://127.0.0.1:8787"]);
  });

  it("lets avatars load only under the collaborators' rule", () => {
    expect(avatarSource("https://avatars.example.com/u.png", SERVICE)).toBe("https://avatars.example.com/u.png");
    expect(avatarSource("http://192.168.1.1/u.png", SERVICE)).toBeNull();
    expect(avatarSource(42, SERVICE)).toBeNull();
  });
});
