import { Link, useParams } from "react-router";

// Stands in for the document page until the editor is wired in.
export function DocumentPage() {
  const { publicID } = useParams();
  return (
    <main className="placeholder-page">
      <h1>Document {publicID}</h1>
      <p>Opening documents is not available in this build yet.</p>
      <p>
        <Link to="/">Back to all documents</Link>
      </p>
    </main>
  );
}
