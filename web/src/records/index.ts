export type {
  DocumentRecord,
  DocumentRecords,
  DocumentUpdate,
  ImageToStore,
  Permission,
  RecordAnswer,
  SearchResult,
  StoreImageResult,
} from "./types";
export { chooseRecords, type RecordsChoice, type RecordsHomes } from "./choose";
