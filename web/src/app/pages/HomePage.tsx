// Stands in for the dashboard until the document list is built.
export function HomePage() {
  return (
    <main className="placeholder-page">
      <h1>Tessel Docs</h1>
      <p>The document list is not available in this build yet.</p>
    </main>
  );
}
