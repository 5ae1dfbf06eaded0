import { useState } from "react";
import { jsonEntries, safeStringify } from "../model/jsonKinds";
import { JSONRow } from "./JSONRow";

export function JSONView({ data }: { data: unknown }) {
  const [raw, setRaw] = useState(false);
  return (
    <div className="json-view">
      <button type="button" className="json-view-toggle" onClick={() => setRaw((r) => !r)}>
        {raw ? "← Structured" : "Raw JSON"}
      </button>
      {raw ? (
        <pre className="json-raw">{safeStringify(data, 2)}</pre>
      ) : (
        <table className="json-table">
          <colgroup>
            <col style={{ width: 220 }} />
            <col style={{ width: 48 }} />
            <col />
          </colgroup>
          <thead>
            <tr>
              <th>key</th>
              <th>type</th>
              <th>value</th>
            </tr>
          </thead>
          <tbody>
            {jsonEntries(data).map(([k, v]) => (
              <JSONRow key={k} keyName={k} value={v} />
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}
