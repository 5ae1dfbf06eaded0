// Profiles of comment authors for the views below it, from one batched cache.
import { createContext, useContext, useEffect, useMemo, useSyncExternalStore, type ReactNode } from "react";
import { accountRequest } from "../../service";
import { createDocumentClient } from "../../service/documentClient";
import { LOADING_ENTRY, ProfileCache, stubFetchProfiles, type CommentAuthorProfile, type FetchProfiles, type ProfileEntry } from "../model/profileCache";

/** How often mounted readers ask again (a stale or failed entry is then refetched). */
const REREAD_MS = 100;

interface ProfileContextValue {
  cache: ProfileCache;
  /** Ids read by mounted hooks, with their reader counts. */
  readers: Map<string, number>;
}

const ProfileContext = createContext<ProfileContextValue | null>(null);

const serviceFetch: FetchProfiles = (ids) => createDocumentClient(accountRequest).getPublicProfiles(ids);

export function UserProfileProvider({
  children,
  useStubData = false,
  fetchProfiles,
}: {
  children: ReactNode;
  useStubData?: boolean;
  fetchProfiles?: FetchProfiles;
}) {
  const value = useMemo<ProfileContextValue>(
    () => ({ cache: new ProfileCache(fetchProfiles ?? (useStubData ? stubFetchProfiles : serviceFetch)), readers: new Map() }),
    [useStubData, fetchProfiles],
  );
  useEffect(() => {
    const timer = setInterval(() => {
      for (const id of value.readers.keys()) value.cache.request(id);
    }, REREAD_MS);
    return () => clearInterval(timer);
  }, [value]);
  return <ProfileContext.Provider value={value}>{children}</ProfileContext.Provider>;
}

function useProfileContext(hook: string): ProfileContextValue {
  const value = useContext(ProfileContext);
  if (!value) throw new Error(`${hook} must be used within UserProfileProvider`);
  return value;
}

function useEntry(value: ProfileContextValue, id: string | null | undefined): ProfileEntry {
  useEffect(() => {
    if (!id) return;
    value.cache.request(id);
    value.readers.set(id, (value.readers.get(id) ?? 0) + 1);
    return () => {
      const n = (value.readers.get(id) ?? 1) - 1;
      if (n <= 0) value.readers.delete(id);
      else value.readers.set(id, n);
    };
  }, [value, id]);
  return useSyncExternalStore(
    (l) => value.cache.subscribe(l),
    () => (id ? (value.cache.peek(id) ?? LOADING_ENTRY) : LOADING_ENTRY),
  );
}

export function useUserProfile(id: string | null | undefined): CommentAuthorProfile | null {
  const value = useProfileContext("useUserProfile");
  return useEntry(value, id).profile;
}

export function useUserProfileWithStatus(id: string | null | undefined): ProfileEntry {
  const value = useProfileContext("useUserProfileWithStatus");
  return useEntry(value, id);
}

/** Asks for several profiles at once (one batch), without reading them. */
export function useUserProfiles(ids: (string | null | undefined)[]): void {
  const value = useProfileContext("useUserProfiles");
  const key = [...new Set(ids.filter((x): x is string => !!x))].sort().join(",");
  useEffect(() => {
    if (key) for (const id of key.split(",")) value.cache.request(id);
  }, [value, key]);
}
