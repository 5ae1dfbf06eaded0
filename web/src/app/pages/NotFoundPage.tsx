import { Link } from "react-router";

export function NotFoundPage() {
  return (
    <main className="placeholder-page">
      <h1>Page not found</h1>
      <p>
        <Link to="/">Back to all documents</Link>
      </p>
    </main>
  );
}
