import { decodeBase64, encodeBase64, invoke } from './ipc';

/** A decoded image held by the shell (e.g. a menu icon), known by its handle. */
export class HostImage {
  private constructor(readonly rid: number) {}

  /** Decodes PNG (or any format the shell reads) bytes on the shell side. */
  static async fromBytes(bytes: Uint8Array): Promise<HostImage> {
    return new HostImage(await invoke<number>('image|from_bytes', { bytes: encodeBase64(bytes) }));
  }

  /** The pixels, 4 bytes per pixel, row by row. */
  async rgba(): Promise<Uint8Array<ArrayBuffer>> {
    return decodeBase64(await invoke<string>('image|rgba', { rid: this.rid }));
  }

  size(): Promise<{ width: number; height: number }> {
    return invoke('image|size', { rid: this.rid });
  }

  async close(): Promise<void> {
    await invoke<null>('resources|close', { rid: this.rid });
  }
}
