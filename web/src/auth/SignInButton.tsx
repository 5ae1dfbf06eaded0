import { useAuth } from "./AuthProvider";

export function SignInButton({ className }: { className?: string }) {
  const { handleSignIn } = useAuth();
  return (
    <button type="button" className={className} aria-label="Sign in to your account" onClick={() => void handleSignIn()}>
      Sign In
    </button>
  );
}
