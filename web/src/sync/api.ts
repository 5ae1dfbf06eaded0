// What a cloud manager needs from the service client: the three content-state
// operations, answering with the parsed body and the HTTP status.

export interface ServiceAnswer<T> {
  data: T;
  status: number;
}

interface StateUpdateBody {
  stateVectorAsBase64: string;
  updateAsBase64: string;
}

export interface DocumentSyncApi {
  getDocumentCurrentContent(publicID: string): Promise<ServiceAnswer<{ contentAsBase64?: string }>>;
  getDocumentCurrentStateVector(publicID: string): Promise<ServiceAnswer<{ stateVectorAsBase64?: string }>>;
  postDocumentStateUpdate(publicID: string, body: StateUpdateBody): Promise<ServiceAnswer<Partial<StateUpdateBody>>>;
}
