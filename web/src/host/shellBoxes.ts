// The shell's message, question and file boxes take the keyboard while they
// are up. Whoever keeps the page's keyboard focus is told as each one opens,
// and gives back what to run once it has closed, whatever it answered.

type BoxWatcher = () => () => void;

let watcher: BoxWatcher | null = null;

/** Makes `next` the one told of the shell's boxes; null for nobody. */
export function watchShellBoxes(next: BoxWatcher | null): void {
  watcher = next;
}

export async function whileBoxIsUp<T>(show: () => Promise<T>): Promise<T> {
  const closed = watcher?.();
  try {
    return await show();
  } finally {
    closed?.();
  }
}
