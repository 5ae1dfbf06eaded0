import { useState } from "react";
import { JSON_KIND_STYLE, jsonKind, jsonPlainText } from "../model/jsonKinds";

export function JSONRow({ keyName, value }: { keyName: string; value: unknown }) {
  const kind = jsonKind(value);
  const style = JSON_KIND_STYLE[kind];
  // Chosen once, when the row first draws, from the page's theme.
  const [colour] = useState(() => (document.documentElement.classList.contains("dark") ? style.dark : style.light));
  const [expanded, setExpanded] = useState(false);
  const multiline = typeof value === "string" && value.includes("\n");
  return (
    <tr className="json-row">
      <td className="json-key">
        <span className="json-quote">"</span>
        {keyName}
        <span className="json-quote">"</span>
      </td>
      <td className="json-type">
        <span className="json-badge" style={{ color: colour, background: `${colour}18`, border: `1px solid ${colour}50` }}>
          {style.badge}
        </span>
      </td>
      <td className="json-value">
        {multiline ? (
          <>
            <button type="button" className="json-lines-toggle" onClick={() => setExpanded((e) => !e)}>
              <span className={`json-caret ${expanded ? "json-caret-open" : ""}`}>▶</span>
              {expanded ? "collapse" : `${(value as string).split("\n").length} lines`}
            </button>
            {expanded ? <pre className="json-multiline">{value as string}</pre> : <span className="json-first-line">{(value as string).split("\n")[0]}…</span>}
          </>
        ) : (
          <span className={style.valueClass}>{kind === "string" ? `"${jsonPlainText(value)}"` : jsonPlainText(value)}</span>
        )}
      </td>
    </tr>
  );
}
