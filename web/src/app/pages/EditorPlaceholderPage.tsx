export function EditorPlaceholderPage() {
  return (
    <main className="placeholder-page">
      <h1>Standalone editor</h1>
      <p>The editor is not available in this build yet.</p>
    </main>
  );
}
