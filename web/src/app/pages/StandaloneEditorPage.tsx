import { AuthProvider } from "../../auth/view/AuthProvider";
import { DocumentManagerProvider } from "../../documents/view/DocumentManagerProvider";
import { DocumentManagerRegistryProvider } from "../../documents/view/DocumentManagerRegistryProvider";
import { DocumentProvider } from "../../documents/view/DocumentProvider";
import { STANDALONE_EDITOR_ID } from "../../sync/DocumentManagerRegistry";
import { UserProfileProvider } from "../../comments/view/UserProfileProvider";
import { Editor } from "./Editor";
import { installEditorGlobals } from "../../editor/globals";

installEditorGlobals();

/** One document ("editor-main") with the stub user, no sign-in and no sync. */
export function StandaloneEditorPage() {
  return (
    <AuthProvider shouldUseStubUser>
      <UserProfileProvider useStubData>
        <DocumentManagerRegistryProvider>
          <DocumentProvider publicID={STANDALONE_EDITOR_ID} shouldConnect={false}>
            <DocumentManagerProvider publicID={STANDALONE_EDITOR_ID} enableWebSocket={false}>
              <main className="standalone-editor">
                <Editor shouldConnectToWebSocket={false} />
              </main>
            </DocumentManagerProvider>
          </DocumentProvider>
        </DocumentManagerRegistryProvider>
      </UserProfileProvider>
    </AuthProvider>
  );
}
