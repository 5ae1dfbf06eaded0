import { useId } from "react";
import "./serversetting.css";
import type { ServerModel, ServerSnapshot } from "../model";

/** The "Server" field: the address the app's cloud space talks to, "Save" and "Use default". */
export function ServerField({ model, snap }: { model: ServerModel; snap: ServerSnapshot }) {
  const id = useId();
  const info = snap.info;
  const hintId = `${id}-hint`;
  const errorId = `${id}-error`;
  return (
    <form
      className="server-field"
      data-testid="server-field"
      onSubmit={(e) => {
        e.preventDefault();
        void model.save();
      }}
    >
      <label className="server-field-label" htmlFor={id}>
        Server
      </label>
      <div className="server-field-row">
        <input
          id={id}
          className="server-field-input"
          type="url"
          inputMode="url"
          spellCheck={false}
          autoComplete="url"
          placeholder="https://docs.example.com"
          value={snap.draft}
          aria-invalid={snap.error ? true : undefined}
          aria-describedby={snap.error ? `${errorId} ${hintId}` : hintId}
          onChange={(e) => model.edit(e.target.value)}
          disabled={snap.busy || !info}
        />
        <button type="submit" className="button primary" disabled={snap.busy || !info}>
          {snap.busy ? "Saving…" : "Save"}
        </button>
      </div>
      <p id={hintId} className="server-field-hint">
        {info ? (
          <>
            Your team's Tessel Docs server. Default: <span className="server-field-url">{info.defaultServiceUrl}</span>
            {!info.isDefault ? (
              <>
                {" "}
                <button type="button" className="server-link-button" disabled={snap.busy} onClick={() => void model.useDefault()}>
                  Use default
                </button>
              </>
            ) : null}
          </>
        ) : snap.phase === "unknown" ? (
          "Asking the app for its server…"
        ) : (
          "The server can be changed only in the desktop app."
        )}
      </p>
      {snap.error ? (
        <p id={errorId} className="server-field-error" role="alert" data-testid="server-field-error">
          {snap.error}
        </p>
      ) : null}
      <p className="server-field-notice" role="status" data-testid="server-field-notice">
        {snap.notice ?? ""}
      </p>
    </form>
  );
}
