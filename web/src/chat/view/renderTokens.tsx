// Markdown tokens to React elements. Raw HTML in the agent's text is shown as text,
// links keep only web and mail addresses, and images wait for the user's click.
import type { Token, Tokens } from "marked";
import type { ReactNode } from "react";
import { decodeEntities, safeLinkHref } from "../model/markdown";
import { openExternalUrl } from "../../platform/openExternalUrl";
import { MarkdownImage } from "./MarkdownImage";

function openLink(href: string) {
  openExternalUrl(href).catch((err) => console.error("[ChatMessage] Failed to open link:", err));
}

function renderInline(tokens: Token[] | undefined): ReactNode[] {
  return (tokens ?? []).map((t, i) => inlineToken(t, i));
}

function inlineToken(t: Token, key: number): ReactNode {
  switch (t.type) {
    case "text": {
      const tt = t as Tokens.Text;
      return tt.tokens && tt.tokens.length > 0 ? <span key={key}>{renderInline(tt.tokens)}</span> : decodeEntities(tt.text);
    }
    case "escape":
      return (t as Tokens.Escape).text;
    case "strong":
      return <strong key={key}>{renderInline((t as Tokens.Strong).tokens)}</strong>;
    case "em":
      return <em key={key}>{renderInline((t as Tokens.Em).tokens)}</em>;
    case "del":
      return <del key={key}>{renderInline((t as Tokens.Del).tokens)}</del>;
    case "codespan":
      return <code key={key}>{decodeEntities((t as Tokens.Codespan).text)}</code>;
    case "br":
      return <br key={key} />;
    case "link": {
      const link = t as Tokens.Link;
      const href = safeLinkHref(link.href);
      const children = renderInline(link.tokens);
      if (!href)
        return (
          <span key={key} className="chat-link-inert">
            {children}
          </span>
        );
      return (
        <a
          key={key}
          href={href}
          title={link.title ?? undefined}
          rel="noopener noreferrer"
          target="_blank"
          onClick={(e) => {
            e.preventDefault();
            openLink(href);
          }}
        >
          {children}
        </a>
      );
    }
    case "image": {
      const img = t as Tokens.Image;
      return <MarkdownImage key={key} href={img.href} alt={decodeEntities(img.text)} title={img.title ?? undefined} />;
    }
    case "html":
      return decodeEntities((t as Tokens.HTML).text);
    default:
      return "raw" in t ? String(t.raw) : null;
  }
}

export function renderBlocks(tokens: Token[]): ReactNode[] {
  return tokens.map((t, i) => blockToken(t, i));
}

function blockToken(t: Token, key: number): ReactNode {
  switch (t.type) {
    case "space":
      return null;
    case "heading": {
      const h = t as Tokens.Heading;
      const Tag = `h${Math.min(Math.max(h.depth, 1), 6)}` as "h1";
      return <Tag key={key}>{renderInline(h.tokens)}</Tag>;
    }
    case "paragraph":
      return <p key={key}>{renderInline((t as Tokens.Paragraph).tokens)}</p>;
    case "text": {
      const tt = t as Tokens.Text;
      return <p key={key}>{tt.tokens ? renderInline(tt.tokens) : decodeEntities(tt.text)}</p>;
    }
    case "code": {
      const c = t as Tokens.Code;
      return (
        <pre key={key} data-lang={c.lang || undefined}>
          <code>{c.text}</code>
        </pre>
      );
    }
    case "blockquote":
      return <blockquote key={key}>{renderBlocks((t as Tokens.Blockquote).tokens)}</blockquote>;
    case "hr":
      return <hr key={key} />;
    case "list": {
      const l = t as Tokens.List;
      const items = l.items.map((item, i) => (
        <li key={i} className={item.task ? "chat-task-item" : undefined}>
          {item.task ? <input type="checkbox" checked={!!item.checked} disabled readOnly /> : null}
          {l.loose ? renderBlocks(item.tokens.filter((x) => x.type !== "checkbox")) : listItemInline(item.tokens)}
        </li>
      ));
      if (l.ordered) {
        const start = typeof l.start === "number" ? l.start : parseInt(String(l.start), 10) || 1;
        return (
          <ol key={key} start={start === 1 ? undefined : start}>
            {items}
          </ol>
        );
      }
      return <ul key={key}>{items}</ul>;
    }
    case "table": {
      const tb = t as Tokens.Table;
      const align = (a: string | null) => (a ? { textAlign: a as "left" | "right" | "center" } : undefined);
      return (
        <div key={key} className="chat-table-wrap">
          <table>
            <thead>
              <tr>
                {tb.header.map((cell, i) => (
                  <th key={i} style={align(cell.align)}>
                    {renderInline(cell.tokens)}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {tb.rows.map((row, r) => (
                <tr key={r}>
                  {row.map((cell, i) => (
                    <td key={i} style={align(cell.align)}>
                      {renderInline(cell.tokens)}
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      );
    }
    case "html":
      // Shown as the text it is; never parsed as markup.
      return (
        <p key={key} className="chat-raw-html">
          {(t as Tokens.HTML).text}
        </p>
      );
    case "def":
      return null;
    default:
      return "raw" in t ? <p key={key}>{String(t.raw)}</p> : null;
  }
}

function listItemInline(tokens: Token[]): ReactNode[] {
  return tokens
    .filter((x) => x.type !== "checkbox")
    .map((x, i) => (x.type === "text" ? <span key={i}>{renderInline((x as Tokens.Text).tokens ?? [x])}</span> : blockToken(x, i)));
}
