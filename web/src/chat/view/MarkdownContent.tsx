import { useRef } from "react";
import { BlockSplitter } from "../model/markdown";
import { MarkdownBlock } from "./MarkdownBlock";

export function MarkdownContent({ text }: { text: string }) {
  const splitter = useRef<BlockSplitter | null>(null);
  splitter.current ??= new BlockSplitter();
  const blocks = splitter.current.split(text);
  return (
    <div className="chat-message-content">
      {blocks.map((raw, i) => (
        <MarkdownBlock key={i} raw={raw} />
      ))}
    </div>
  );
}
